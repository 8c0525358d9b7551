import { describe, expect, it } from 'vitest';

import { handOverFirstScreen, matchingBlock } from '../../../page/document/first_screen_handover';

/** Blocks of the given texts, each `height` px tall, stacked from `from` in a scroller's content. */
function stack(
  texts: string[],
  height: number,
  from: number,
  layout: Map<Element, [number, number]>,
): HTMLElement[] {
  return texts.map((text, i) => {
    const block = document.createElement('p');
    block.textContent = text;
    layout.set(block, [from + i * height, height]);
    return block;
  });
}

/**
 * A scroller at window height 100 whose content is the first screen's
 * blocks and then the editor's; rectangles follow the scroll position and
 * drop the first screen's height once it is removed.
 */
function world(screenTexts: string[], screenHeight: number, editorTexts: string[], editorHeight: number) {
  const layout = new Map<Element, [number, number]>();
  const scroller = document.createElement('div');
  let scrollTop = 0;
  Object.defineProperty(scroller, 'scrollTop', {
    get: () => scrollTop,
    set: (v: number) => (scrollTop = Math.max(0, v)),
  });
  const screen = document.createElement('div');
  const inner = document.createElement('div');
  screen.append(inner);
  const shown = stack(screenTexts, screenHeight, 0, layout);
  inner.append(...shown);
  const screenTotal = screenTexts.length * screenHeight;
  const blocks = stack(editorTexts, editorHeight, 0, layout);
  scroller.append(screen, ...blocks);
  const rect = (top: number, height: number) => ({ top, bottom: top + height }) as DOMRect;
  scroller.getBoundingClientRect = () => rect(100, 500);
  for (const [element, [y, h]] of layout) {
    const inScreen = shown.includes(element as HTMLElement);
    element.getBoundingClientRect = () => {
      const shift = !inScreen && screen.isConnected ? screenTotal : 0;
      return rect(100 + y + shift - scrollTop, h);
    };
  }
  return {
    scroller,
    screen,
    shown,
    blocks,
    scrollTo: (v: number) => (scrollTop = v),
    top: (element: Element) => element.getBoundingClientRect().top - 100,
  };
}

describe('the editor block that takes a first-screen block’s place', () => {
  const texts = ['Title', 'first', 'second', 'third'];
  it.each([
    ['the same place', texts, 2, 'second'],
    [
      'moved down by blocks the first screen did not have',
      ['Title', '', '', 'first', 'second', 'third'],
      2,
      'second',
    ],
    ['moved up', ['first', 'second', 'third'], 2, 'second'],
    [
      'found by the start of a longer text',
      ['Title', 'first', 'second and more', 'third'],
      2,
      'second and more',
    ],
    ['at its place when no block shows the text', ['A', 'B', 'C', 'D'], 2, 'C'],
  ])('is at %s', (_, editorTexts, index, expected) => {
    const layout = new Map<Element, [number, number]>();
    const shown = stack(texts, 10, 0, layout);
    const blocks = stack(editorTexts, 10, 0, layout);
    expect(matchingBlock(shown, index, blocks)?.textContent).toBe(expected);
  });
});

describe('handing the first screen over', () => {
  it('keeps the block at the top of the view at the same height', () => {
    const texts = Array.from({ length: 40 }, (_, i) => `block ${i}`);
    // The editor draws every block 25 px tall where the first screen drew 20.
    const w = world(texts.slice(0, 30), 20, texts, 25);
    w.scrollTo(205); // block 10 starts 5 px above the top of the view
    expect(w.top(w.shown[10])).toBe(-5);
    handOverFirstScreen(w.screen, w.scroller, w.blocks);
    expect(w.screen.isConnected).toBe(false);
    expect(w.top(w.blocks[10])).toBe(-5);
  });

  it('leaves a view that was not scrolled at the top', () => {
    const w = world(['a', 'b'], 20, ['a', 'b'], 30);
    handOverFirstScreen(w.screen, w.scroller, w.blocks);
    expect(w.scroller.scrollTop).toBe(0);
    expect(w.screen.isConnected).toBe(false);
  });

  it('goes to the top when the editor has no blocks', () => {
    const w = world(['a', 'b', 'c'], 50, [], 0);
    w.scrollTo(60);
    handOverFirstScreen(w.screen, w.scroller, []);
    expect(w.scroller.scrollTop).toBe(0);
  });
});

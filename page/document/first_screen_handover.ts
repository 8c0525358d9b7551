// The editor takes the first screen's place: built behind it (below it in the
// same scrolling element), it replaces it in one step, scrolled so that the
// block at the top of the view stays where the user saw it.

import { FIRST_SCREEN_ID } from './first_screen';

/** How far from a block's place the same block is looked for among the editor's. */
const SEARCH_SPAN = 8;
const COMPARED_LENGTH = 60;

/** The first screen shown in `root`, if it is still there. */
export function firstScreenIn(root: HTMLElement): HTMLElement | null {
  const screen = root.querySelector<HTMLElement>(`:scope > #${FIRST_SCREEN_ID}`);
  return screen;
}

function textOf(element: Element): string {
  return (element.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, COMPARED_LENGTH);
}

/** The editor block that shows what the first screen's block `index` showed. */
export function matchingBlock(shown: Element[], index: number, blocks: Element[]): Element | null {
  const want = textOf(shown[index]);
  for (let distance = 0; distance <= SEARCH_SPAN; distance++) {
    for (const at of distance === 0 ? [index] : [index - distance, index + distance]) {
      const block = blocks[at];
      if (!block) continue;
      const text = textOf(block);
      if (text === want || (want !== '' && (text.startsWith(want) || want.startsWith(text)) && text !== ''))
        return block;
    }
  }
  return blocks[index] ?? null;
}

/**
 * Removes the first screen from `scroller` and scrolls the editor, whose
 * blocks (in document order) are `blocks`, so that the block that was at the
 * top of the view is at the same height again. All in one task: no frame
 * shows anything between.
 */
export function handOverFirstScreen(screen: HTMLElement, scroller: HTMLElement, blocks: Element[]): void {
  const shown = [...(screen.firstElementChild?.children ?? [])];
  const top = scroller.getBoundingClientRect().top;
  const index =
    scroller.scrollTop > 0 ? shown.findIndex((block) => block.getBoundingClientRect().bottom > top) : -1;
  const offset = index >= 0 ? shown[index].getBoundingClientRect().top - top : 0;
  const target = index >= 0 ? matchingBlock(shown, index, blocks) : null;
  screen.remove();
  if (!target) {
    scroller.scrollTop = 0;
    return;
  }
  scroller.scrollTop += target.getBoundingClientRect().top - top - offset;
}

import { describe, expect, it } from 'vitest';

import { blockAtTop, scrollToViewTop, viewTopOf } from '../../../page/document/view_top';
import { readViewHeader } from '../../../page/document/first_screen_show';

/**
 * A scroller 100 px high at the window's top whose content is blocks of the
 * given heights (from 10 px down: a padding above the first), scrolled no
 * further than its content goes.
 */
function column(heights: number[]) {
  const scroller = document.createElement('div');
  const tops = heights.map((_h, i) => 10 + heights.slice(0, i).reduce((a, b) => a + b, 0));
  const contentHeight = 10 + heights.reduce((a, b) => a + b, 0);
  let scrollTop = 0;
  Object.defineProperty(scroller, 'scrollTop', {
    get: () => scrollTop,
    set: (v: number) => (scrollTop = Math.max(0, Math.min(v, Math.max(0, contentHeight - 100)))),
  });
  scroller.getBoundingClientRect = () => ({ top: 0, bottom: 100 }) as DOMRect;
  const blocks = heights.map((height, i) => {
    const block = document.createElement('p');
    block.getBoundingClientRect = () =>
      ({ top: tops[i] - scrollTop, bottom: tops[i] + height - scrollTop }) as DOMRect;
    scroller.append(block);
    return block;
  });
  return { scroller, blocks };
}

describe('the block at the top of the view', () => {
  const bottoms = [10, 20, 20, 45, 90];
  it.each([
    [-5, 0],
    [0, 0],
    [10, 1],
    [19, 1],
    [20, 3],
    [89, 4],
    [500, 4],
  ])('at %i px it is block %i (looking at no more blocks than a binary search needs)', (top, index) => {
    let looked = 0;
    expect(blockAtTop(bottoms.length, (i) => (looked++, bottoms[i]), top)).toBe(index);
    expect(looked).toBeLessThanOrEqual(Math.ceil(Math.log2(bottoms.length)));
  });

  it('is none without blocks', () => {
    expect(blockAtTop(0, () => 0, 0)).toBe(-1);
  });
});

describe('a view told by block comes back', () => {
  it('where it was read, scrolled part-way into a block', () => {
    const { scroller, blocks } = column([40, 40, 40, 40, 40, 40]);
    scroller.scrollTop = 95;
    const top = viewTopOf(blocks, scroller);
    expect(top).toEqual({ block: 2, offset: 5 });
    scroller.scrollTop = 0;
    expect(scrollToViewTop(blocks, scroller, top)).toBe(true);
    expect(scroller.scrollTop).toBe(95);
  });

  it.each([
    ['at the top, above the first block', { block: 0, offset: -10 }, true, 0],
    ['a little differently laid out top', { block: 0, offset: -4 }, true, 6],
    ['beyond the blocks there are', { block: 9, offset: 0 }, false, 150],
    ['further down than the content goes', { block: 5, offset: 30 }, false, 150],
  ])('%s: %j reached %s, scrolled to %i', (_label, place, reached, scrollTop) => {
    const { scroller, blocks } = column([40, 40, 40, 40, 40, 40]);
    expect(scrollToViewTop(blocks, scroller, place)).toBe(reached);
    expect(scroller.scrollTop).toBe(scrollTop);
  });

  it('reaches the top of an empty document only', () => {
    const { scroller } = column([]);
    expect(scrollToViewTop([], scroller, { block: 0, offset: 0 })).toBe(true);
    expect(scrollToViewTop([], scroller, { block: 3, offset: 0 })).toBe(false);
  });
});

describe('the view the host serves with the first screen', () => {
  it.each([
    ['{"block":12,"offset":-3.5}', { block: 12, offset: -3.5 }],
    ['{"block":0,"offset":0,"extra":1}', { block: 0, offset: 0 }],
    [null, null],
    ['', null],
    ['not json', null],
    ['[1,2]', null],
    ['{"block":-1,"offset":0}', null],
    ['{"block":1.5,"offset":0}', null],
    ['{"block":1,"offset":"4"}', null],
    ['{"block":1}', null],
  ])('%s reads as %j', (text, view) => {
    expect(readViewHeader(text)).toEqual(view);
  });
});

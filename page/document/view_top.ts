// Where a view shows a document, told as the top-level block at the top of
// the scrolling element and how far its top was above the view's top. Told
// by block rather than in pixels, it comes back at the same text when the
// window or the first screen lays the text out a little differently. Plain
// DOM: the first screen uses it before the editor kit is loaded.

/** Where the view shows a document: block `block` begins `offset` pixels above the view's top. */
export interface ViewTop {
  block: number;
  offset: number;
}

/**
 * The first of the blocks (in document order, so their bottoms only grow)
 * whose bottom lies below `top`; the last one when none does. -1 without
 * blocks. Looks at about log2(n) blocks, so a long document costs no more
 * than a short one.
 */
export function blockAtTop(count: number, bottomOf: (index: number) => number, top: number): number {
  if (count === 0) return -1;
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (bottomOf(middle) > top) high = middle;
    else low = middle + 1;
  }
  return low;
}

/** Which of `blocks` is at the top of `scroller`, and how far above the view's top it begins. */
export function viewTopOf(blocks: readonly Element[], scroller: Element): ViewTop {
  const top = scroller.getBoundingClientRect().top;
  const index = blockAtTop(blocks.length, (i) => blocks[i].getBoundingClientRect().bottom, top);
  if (index < 0) return { block: 0, offset: 0 };
  return { block: index, offset: Math.round(top - blocks[index].getBoundingClientRect().top) };
}

/**
 * Scrolls `scroller` so that block `block` of `blocks` (the last one when
 * there are fewer) begins `offset` pixels above the view's top. True when
 * the view got there: the block is among them and the scroller could go
 * that far (or, for a place above the first block, is at its top).
 */
export function scrollToViewTop(blocks: readonly Element[], scroller: Element, place: ViewTop): boolean {
  if (blocks.length === 0) return place.block === 0;
  const block = blocks[Math.min(place.block, blocks.length - 1)];
  const wanted = () =>
    block.getBoundingClientRect().top + place.offset - scroller.getBoundingClientRect().top;
  scroller.scrollTop += wanted();
  const left = wanted();
  return place.block < blocks.length && (Math.abs(left) <= 1 || (left > 0 && scroller.scrollTop <= 0));
}

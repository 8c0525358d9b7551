// Where the user is in a document: the selection and the view (./view_top).

import { TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { scrollToViewTop, viewTopOf, type ViewTop } from './view_top';

export interface ViewPlace extends ViewTop {
  anchor: number;
  head: number;
}

/** The top-level blocks' elements, in document order (blocks without an element of their own are skipped). */
function blockElements(view: EditorView): Element[] {
  const blocks: Element[] = [];
  view.state.doc.forEach((_node, offset) => {
    const dom = view.nodeDOM(offset);
    if (dom instanceof Element) blocks.push(dom);
  });
  return blocks;
}

/** Where the user is in the document the view shows. */
export function placeOfView(view: EditorView, scroller: Element): ViewPlace {
  const { anchor, head } = view.state.selection;
  return { anchor, head, ...viewTopOf(blockElements(view), scroller) };
}

/**
 * Puts the selection and the view back where they were. Positions beyond a
 * document that has become shorter end up at its end; nothing is scrolled to
 * show the selection, and the view's place is set last, so focusing the
 * editor afterwards (which does not scroll) keeps it.
 */
export function applyViewPlace(view: EditorView, scroller: Element, place: ViewPlace): void {
  const { doc } = view.state;
  const clamp = (position: number) => Math.max(0, Math.min(position, doc.content.size));
  try {
    const selection = TextSelection.between(doc.resolve(clamp(place.anchor)), doc.resolve(clamp(place.head)));
    view.dispatch(view.state.tr.setSelection(selection).setMeta('addToHistory', false));
  } catch (error) {
    // A document without a place for text keeps the selection it has.
    console.error('The selection is not put back:', error);
  }
  scrollToViewTop(blockElements(view), scroller, place);
}

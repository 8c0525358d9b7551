// The highlight plugin shared by every editor instance: it draws the matches
// as inline decorations and, while the panel is open for finding, recomputes
// them whenever the document changes.

import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet, type EditorView } from '@milkdown/kit/prose/view';
import { getEditorView } from './editor';
import {
  computeMatches,
  findState,
  fitsDocument,
  panelFollowsDocument,
  queryText,
  redraw,
  updateCounter,
} from './find_state';
import type { FindMatch } from './find_text';

export const findPluginKey = new PluginKey('quiltpad-find');

/** The decorations drawn last and what they were drawn for. */
let drawn: { doc: Node; matches: readonly FindMatch[]; current: number; set: DecorationSet } | null = null;

/** One inline decoration per match: `find-match-current` for the current one, `find-match` for the rest. */
export function decorationsFor(view: EditorView): DecorationSet {
  const doc = view.state.doc;
  // The view asks at every update, a move of the caret included.
  if (
    drawn &&
    drawn.doc === doc &&
    drawn.matches === findState.matches &&
    drawn.current === findState.current
  )
    return drawn.set;
  const size = doc.content.size;
  const decorations: Decoration[] = [];
  findState.matches.forEach((match, index) => {
    if (!fitsDocument(match, size)) return;
    const cls = index === findState.current ? 'find-match-current' : 'find-match';
    decorations.push(Decoration.inline(match.docFrom, match.docTo, { class: cls }));
  });
  const set = DecorationSet.create(doc, decorations);
  drawn = { doc, matches: findState.matches, current: findState.current, set };
  return set;
}

function followDocumentChange(view: EditorView): void {
  if (!panelFollowsDocument()) return;
  computeMatches(view, queryText());
  updateCounter();
  // The view is in the middle of its own update here; redraw once it is done,
  // unless the page has moved on to another editor instance by then.
  queueMicrotask(() => {
    if (getEditorView() === view) redraw(view);
  });
}

export const findPlugin = new Plugin({
  key: findPluginKey,
  props: {
    decorations(state) {
      const view = getEditorView();
      return view && view.state === state ? decorationsFor(view) : DecorationSet.empty;
    },
  },
  view: () => ({
    update(view, previous) {
      if (view.state.doc !== previous.doc) followDocumentChange(view);
    },
  }),
});

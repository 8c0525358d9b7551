// The highlight plugin shared by every editor instance: it draws the matches
// as inline decorations and, while the panel is open for finding, recomputes
// them whenever the document changes.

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

export const findPluginKey = new PluginKey('quiltpad-find');

/** One inline decoration per match: `find-match-current` for the current one, `find-match` for the rest. */
export function decorationsFor(view: EditorView): DecorationSet {
  const doc = view.state.doc;
  const size = doc.content.size;
  const decorations: Decoration[] = [];
  findState.matches.forEach((match, index) => {
    if (!fitsDocument(match, size)) return;
    const cls = index === findState.current ? 'find-match-current' : 'find-match';
    decorations.push(Decoration.inline(match.docFrom, match.docTo, { class: cls }));
  });
  return DecorationSet.create(doc, decorations);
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

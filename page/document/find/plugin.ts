// The find plugin, shared by every editor instance. Its state, one per editor
// state and so one per document, holds the query searched last, its matches
// and which of them is current; while the search follows the document the
// matches are found again after every change of it. The decorations are drawn
// from that state, and the code blocks are handed their part of the matches.

import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet, type EditorView } from '@milkdown/kit/prose/view';
import { CodeHighlights } from './code_highlights';
import { documentMatches, fitsDocument, type FindMatch } from './query';

/** What a search looks for and whether its matches follow the document's changes. */
export interface FindRequest {
  query: string;
  matchCase: boolean;
  /** True while the panel shows the matches for finding: every change of the document searches again. */
  follow: boolean;
}

/** A document's find state: the last request and its matches in document order. */
export interface FindState extends FindRequest {
  matches: readonly FindMatch[];
  /** Index of the current match; 0 after every search. */
  current: number;
}

/** What a transaction asks of the find state, as its meta data. */
export type FindAction =
  { search: FindRequest } | { current: number } | { follow: boolean } | { clear: true };

export const findPluginKey = new PluginKey<FindState>('quiltpad-find');

const NOTHING_FOUND: FindState = { query: '', matchCase: false, follow: false, matches: [], current: 0 };

/** The find state of an editor state; empty for one without the plugin. */
export function findStateOf(state: EditorState): FindState {
  return findPluginKey.getState(state) ?? NOTHING_FOUND;
}

/** The current match of the editor state, if any. */
export function currentMatch(state: EditorState): FindMatch | undefined {
  const find = findStateOf(state);
  return find.matches[find.current];
}

/** Puts the find action on the transaction. */
export function withFindAction(tr: Transaction, action: FindAction): Transaction {
  return tr.setMeta(findPluginKey, action);
}

function search(doc: Node, request: FindRequest): FindState {
  const { query, matchCase, follow } = request;
  return { query, matchCase, follow, matches: documentMatches(doc, query, matchCase), current: 0 };
}

function apply(tr: Transaction, find: FindState): FindState {
  const action = tr.getMeta(findPluginKey) as FindAction | undefined;
  if (action) {
    if ('search' in action) return search(tr.doc, action.search);
    if ('current' in action) return { ...find, current: action.current };
    if ('follow' in action) return { ...find, follow: action.follow };
    return { ...NOTHING_FOUND, query: find.query, matchCase: find.matchCase };
  }
  return tr.docChanged && find.follow ? search(tr.doc, find) : find;
}

/** The decorations drawn for a find state, with the document they were drawn on. */
const drawn = new WeakMap<FindState, { doc: Node; set: DecorationSet }>();

function decorationsOf(state: EditorState): DecorationSet {
  const find = findStateOf(state);
  if (find.matches.length === 0) return DecorationSet.empty;
  const doc = state.doc;
  // The view asks at every update, a move of the caret included.
  const last = drawn.get(find);
  if (last?.doc === doc) return last.set;
  const size = doc.content.size;
  const decorations: Decoration[] = [];
  find.matches.forEach((match, index) => {
    if (!fitsDocument(match, size)) return;
    const cls = index === find.current ? 'find-match-current' : 'find-match';
    decorations.push(Decoration.inline(match.docFrom, match.docTo, { class: cls }));
  });
  const set = DecorationSet.create(doc, decorations);
  drawn.set(find, { doc, set });
  return set;
}

/** One inline decoration per match: `find-match-current` for the current one, `find-match` for the rest. */
export function decorationsFor(view: EditorView): DecorationSet {
  return decorationsOf(view.state);
}

/** Told of the editor views with the plugin: when one starts, and whenever its find state changes. */
export interface FindWatcher {
  started?(view: EditorView): void;
  changed?(view: EditorView): void;
}

const watchers = new Set<FindWatcher>();
/** The views whose start was told, so that a view rebuilding its plugins' views is not told again. */
const startedViews = new WeakSet<EditorView>();

/** Tells the watcher of every editor view from now on; the result stops it. */
export function watchFind(watcher: FindWatcher): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}

export const findPlugin = new Plugin<FindState>({
  key: findPluginKey,
  state: {
    init: () => NOTHING_FOUND,
    apply,
  },
  props: {
    decorations: decorationsOf,
  },
  view(view) {
    if (!startedViews.has(view)) {
      startedViews.add(view);
      for (const watcher of watchers) watcher.started?.(view);
    }
    const code = new CodeHighlights(view);
    if (findStateOf(view.state).matches.length > 0) code.refresh(findStateOf(view.state));
    return {
      update(view, previous) {
        const find = findStateOf(view.state);
        if (find === findStateOf(previous)) return;
        code.refresh(find);
        for (const watcher of watchers) watcher.changed?.(view);
      },
      destroy() {
        code.destroy();
      },
    };
  },
});

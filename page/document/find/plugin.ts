// The find plugin, shared by every editor instance. Its state, one per editor
// state and so one per document, holds the query searched last, its matches
// and which of them is current; while the search follows the document the
// matches are found again after every change of it. The decorations are drawn
// from that state, and the code blocks are handed their part of the matches.

import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { DecorationSet, type EditorView } from '@milkdown/kit/prose/view';
import { CodeHighlights } from './code_highlights';
import { drawMatches, moveCurrent, redrawEdited } from './highlights';
import { documentMatches, type FindMatch } from './query';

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
  /** The highlights of the matches in this state's document. */
  decorations: DecorationSet;
}

/** What a transaction asks of the find state, as its meta data. */
export type FindAction =
  { search: FindRequest } | { current: number } | { follow: boolean } | { clear: true };

export const findPluginKey = new PluginKey<FindState>('quiltpad-find');

const NOTHING_FOUND: FindState = {
  query: '',
  matchCase: false,
  follow: false,
  matches: [],
  current: 0,
  decorations: DecorationSet.empty,
};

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
  const matches = documentMatches(doc, query, matchCase);
  return { query, matchCase, follow, matches, current: 0, decorations: drawMatches(doc, matches, 0) };
}

/** The matches found again after an edit: only the blocks it changed are searched and redrawn. */
function followEdit(tr: Transaction, find: FindState): FindState {
  const matches = documentMatches(tr.doc, find.query, find.matchCase);
  const decorations = redrawEdited(find.decorations, find.matches, find.current, tr, matches);
  return { ...find, matches, current: 0, decorations };
}

function apply(tr: Transaction, find: FindState): FindState {
  const action = tr.getMeta(findPluginKey) as FindAction | undefined;
  if (action) {
    if ('search' in action) return search(tr.doc, action.search);
    if ('current' in action) {
      const decorations = moveCurrent(find.decorations, tr.doc, find.matches, find.current, action.current);
      return { ...find, current: action.current, decorations };
    }
    if ('follow' in action)
      return action.follow ? search(tr.doc, { ...find, follow: true }) : { ...find, follow: false };
    return { ...NOTHING_FOUND, query: find.query, matchCase: find.matchCase };
  }
  if (!tr.docChanged) return find;
  if (find.follow) return followEdit(tr, find);
  if (find.matches.length === 0) return find;
  // Matches that do not follow keep their ranges; those that no longer fit the document are not drawn.
  return { ...find, decorations: drawMatches(tr.doc, find.matches, find.current) };
}

function decorationsOf(state: EditorState): DecorationSet {
  return findStateOf(state).decorations;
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

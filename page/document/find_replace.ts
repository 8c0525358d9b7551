// Replacing matches. Each match is checked against the document first: one
// that no longer holds the query (the text moved or changed since the search)
// is never replaced; the search runs again instead, so the user sees fresh
// matches and can repeat the action.

import { closeHistory } from '@milkdown/kit/prose/history';
import type { Node } from '@milkdown/kit/prose/model';
import type { Transaction } from '@milkdown/kit/prose/state';
import { getEditorView } from './editor';
import { currentMatch, findState, queryText } from './find_state';
import { flushSearch, runSearch } from './find_search';
import { matchHolds, type FindMatch } from './find_text';

function holds(doc: Node, match: FindMatch, query: string): boolean {
  return matchHolds(doc, match, query, findState.matchCase);
}

// The inserted text takes the marks of the text it replaces; an empty
// replacement deletes the match.
function replaceRange(tr: Transaction, match: FindMatch, replacement: string): void {
  tr.insertText(replacement, match.docFrom, match.docTo);
}

/** Replaces the current match, then searches again from the top. */
export function replaceCurrent(replacement: string): void {
  flushSearch();
  const view = getEditorView();
  const match = currentMatch();
  if (!view || !match) return;
  const query = queryText();
  if (!holds(view.state.doc, match, query)) {
    runSearch(query);
    return;
  }
  const tr = view.state.tr;
  replaceRange(tr, match, replacement);
  view.dispatch(closeHistory(tr));
  runSearch(query);
}

/** Replaces every match in one transaction, so one undo brings them all back. */
export function replaceAll(replacement: string): void {
  flushSearch();
  const view = getEditorView();
  if (!view || findState.matches.length === 0) return;
  const query = queryText();
  const doc = view.state.doc;
  if (!findState.matches.every((match) => holds(doc, match, query))) {
    runSearch(query);
    return;
  }
  const tr = view.state.tr;
  // From the last match to the first, so the ranges still to do stay where they were.
  for (let i = findState.matches.length - 1; i >= 0; i--) replaceRange(tr, findState.matches[i], replacement);
  view.dispatch(closeHistory(tr));
  runSearch(query);
}

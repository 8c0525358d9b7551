// The find commands, in the editor's command form: each looks at a state and,
// given a dispatch, sends the one transaction that does it. Replacing checks
// each match against the document first: one that no longer holds the query
// (the text moved or changed since the search) is never replaced; the search
// runs again instead, so the user sees fresh matches and can repeat the action.

import { closeHistory } from '@milkdown/kit/prose/history';
import type { Node } from '@milkdown/kit/prose/model';
import type { Command, Transaction } from '@milkdown/kit/prose/state';
import { findStateOf, withFindAction, type FindRequest } from './plugin';
import { matchHolds, type FindMatch } from './query';

/** Searches the document; the first match becomes current. */
export function searchDocument(request: FindRequest): Command {
  return (state, dispatch) => {
    dispatch?.(withFindAction(state.tr, { search: request }));
    return true;
  };
}

/** Moves the current match by `delta`, wrapping around at either end; false without matches. */
export function stepMatch(delta: number): Command {
  return (state, dispatch) => {
    const { matches, current } = findStateOf(state);
    const count = matches.length;
    if (count === 0) return false;
    dispatch?.(withFindAction(state.tr, { current: (((current + delta) % count) + count) % count }));
    return true;
  };
}

/** Keeps the matches as they are while the document changes, or has them follow it again. */
export function followDocument(follow: boolean): Command {
  return (state, dispatch) => {
    dispatch?.(withFindAction(state.tr, { follow }));
    return true;
  };
}

/** Forgets the matches: the highlights go. */
export const clearMatches: Command = (state, dispatch) => {
  dispatch?.(withFindAction(state.tr, { clear: true }));
  return true;
};

function holds(doc: Node, match: FindMatch, request: FindRequest): boolean {
  return matchHolds(doc, match, request.query, request.matchCase);
}

// The inserted text takes the marks of the text it replaces; an empty
// replacement deletes the match.
function replaceRange(tr: Transaction, match: FindMatch, replacement: string): void {
  tr.insertText(replacement, match.docFrom, match.docTo);
}

/**
 * Replaces the current match and searches again from the top, in one
 * transaction that is an undo step of its own. False without a current match.
 */
export function replaceCurrent(request: FindRequest, replacement: string): Command {
  return (state, dispatch) => {
    const { matches, current } = findStateOf(state);
    const match = matches[current];
    if (!match) return false;
    if (!holds(state.doc, match, request)) return searchDocument(request)(state, dispatch);
    if (dispatch) {
      const tr = state.tr;
      replaceRange(tr, match, replacement);
      dispatch(withFindAction(closeHistory(tr), { search: request }));
    }
    return true;
  };
}

/** Replaces every match in one transaction, so one undo brings them all back. False without matches. */
export function replaceAll(request: FindRequest, replacement: string): Command {
  return (state, dispatch) => {
    const { matches } = findStateOf(state);
    if (matches.length === 0) return false;
    if (!matches.every((match) => holds(state.doc, match, request)))
      return searchDocument(request)(state, dispatch);
    if (dispatch) {
      const tr = state.tr;
      // From the last match to the first, so the ranges still to do stay where they were.
      for (let i = matches.length - 1; i >= 0; i--) replaceRange(tr, matches[i], replacement);
      dispatch(withFindAction(closeHistory(tr), { search: request }));
    }
    return true;
  };
}

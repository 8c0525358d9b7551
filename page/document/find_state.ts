// What the find panel knows between searches: the matches, which one is
// current and the match-case switch, plus the panel's own elements. One per
// page; it outlives the editor instances.

import type { EditorView } from '@milkdown/kit/prose/view';
import { forgetCodeMatches, refreshCodeMatches } from './find_code';
import { documentMatches, type FindMatch } from './find_text';

export type FindMode = 'find' | 'replace' | 'folder';

export const findState = {
  /** The matches in document order. */
  matches: [] as FindMatch[],
  /** Index of the current match; 0 after every search. */
  current: 0,
  /** Off (ignore case) until the user switches it; kept for the page's lifetime. */
  matchCase: false,
};

/** The number of matches in the match list. */
export function matchCount(): number {
  return findState.matches.length;
}

/**
 * False for a match that lies outside a document of this size: between an
 * edit and the recomputation that follows it the list may still describe the
 * previous document.
 */
export function fitsDocument(match: FindMatch, size: number): boolean {
  return match.docFrom >= 0 && match.docTo <= size && match.docFrom < match.docTo;
}

export function currentMatch(): FindMatch | undefined {
  return findState.matches[findState.current];
}

export function findPanel(): HTMLElement | null {
  return document.getElementById('find-panel');
}

export function queryField(): HTMLInputElement | null {
  return document.getElementById('find-query') as HTMLInputElement | null;
}

/** The query field's text at this moment. */
export function queryText(): string {
  return queryField()?.value ?? '';
}

/** True while the panel is shown in find or replace mode, where highlights follow edits. */
export function panelFollowsDocument(): boolean {
  const panel = findPanel();
  return !!panel && !panel.hidden && panel.dataset.mode !== 'folder';
}

/** Recomputes the matches of the query in the view's document; the first becomes current. */
export function computeMatches(view: EditorView, query: string): void {
  findState.matches = documentMatches(view.state.doc, query, findState.matchCase);
  findState.current = 0;
}

export function clearMatches(): void {
  forgetCodeMatches();
  findState.matches = [];
  findState.current = 0;
}

/** "0/0" without matches, else "{current}/{count}". */
export function updateCounter(): void {
  const counter = document.getElementById('find-counter');
  if (!counter) return;
  const count = findState.matches.length;
  counter.textContent = count === 0 ? '0/0' : `${findState.current + 1}/${count}`;
}

/** An empty transaction, so that the editor asks for the highlights again; the code blocks are told too. */
export function redraw(view: EditorView): void {
  view.dispatch(view.state.tr);
  refreshCodeMatches(view);
}

// The find panel above the editor: its query and replacement fields, buttons
// and counter, for finding and replacing plain text in the open document and,
// in its folder mode, collecting the query of the folder search. The matches
// themselves are the document's own (document/find); the panel asks for
// searches and shows where they stand.

import type { Command } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import {
  clearMatches,
  findStateOf,
  followDocument,
  replaceAll as replaceAllCommand,
  replaceCurrent as replaceCurrentCommand,
  scrollToCurrent,
  searchDocument,
  stepMatch,
  watchFind,
  type FindRequest,
} from '../document/find';
import { registerLayer } from '../ui/layers';
import { closeFolderResults, searchInFolder } from './folder_search';

export type FindMode = 'find' | 'replace' | 'folder';

export const SEARCH_DELAY_MS = 150;

/** What the panel is handed at start-up. */
export interface FindPanelOptions {
  /** The open document's editor view; null while there is none or it is being replaced. */
  activeView: () => EditorView | null;
}

let activeView: () => EditorView | null = () => null;
/** Off (ignore case) until the user switches it; kept for the page's lifetime, across documents. */
let matchCase = false;
let searchTimer: ReturnType<typeof setTimeout> | null = null;
let removeLayer: (() => void) | null = null;

function findPanel(): HTMLElement | null {
  return document.getElementById('find-panel');
}

function queryField(): HTMLInputElement | null {
  return document.getElementById('find-query') as HTMLInputElement | null;
}

/** The query field's text at this moment. */
function queryText(): string {
  return queryField()?.value ?? '';
}

function fieldText(id: string): string {
  return (document.getElementById(id) as HTMLInputElement | null)?.value ?? '';
}

/** True while the panel is shown in find or replace mode, where the matches follow edits. */
function panelFollowsDocument(): boolean {
  const panel = findPanel();
  return !!panel && !panel.hidden && panel.dataset.mode !== 'folder';
}

function request(query: string): FindRequest {
  return { query, matchCase, follow: panelFollowsDocument() };
}

/** The number of matches the open document has. */
export function matchCount(): number {
  const view = activeView();
  return view ? findStateOf(view.state).matches.length : 0;
}

/** "0/0" without matches, else "{current}/{count}": of the open document unless told another view. */
function updateCounter(view = activeView()): void {
  const counter = document.getElementById('find-counter');
  if (!counter) return;
  const { matches, current } = view ? findStateOf(view.state) : { matches: [], current: 0 };
  counter.textContent = matches.length === 0 ? '0/0' : `${current + 1}/${matches.length}`;
}

function scrollToMatch(view: EditorView): void {
  const area = document.getElementById('editor');
  if (area) scrollToCurrent(view, area);
}

/** Runs a find command on the open document, then shows where the matches stand. */
function run(command: Command, scroll: boolean): void {
  const view = activeView();
  if (!view || view.isDestroyed) return;
  if (!command(view.state, view.dispatch)) return;
  updateCounter();
  if (scroll) scrollToMatch(view);
}

/** Searches the open document for the query; the first match becomes current. */
export function runSearch(query: string): void {
  run(searchDocument(request(query)), true);
}

function cancelPendingSearch(): void {
  if (searchTimer !== null) clearTimeout(searchTimer);
  searchTimer = null;
}

/** Restarts the wait after an input in the query field. */
function scheduleSearch(): void {
  cancelPendingSearch();
  searchTimer = setTimeout(() => {
    searchTimer = null;
    runSearch(queryText());
  }, SEARCH_DELAY_MS);
}

/** Runs a still-pending search at once; nothing when none is pending. */
export function flushSearch(): void {
  if (searchTimer === null) return;
  cancelPendingSearch();
  runSearch(queryText());
}

/** Moves the current match by `delta`, wrapping around at either end; nothing without matches. */
export function step(delta: number): void {
  run(stepMatch(delta), true);
}

/** Replaces the current match, then searches again from the top. */
export function replaceCurrent(replacement: string): void {
  flushSearch();
  run(replaceCurrentCommand(request(queryText()), replacement), true);
}

/** Replaces every match in one undo step, then searches again. */
export function replaceAll(replacement: string): void {
  flushSearch();
  run(replaceAllCommand(request(queryText()), replacement), true);
}

function dropLayer(): void {
  removeLayer?.();
  removeLayer = null;
}

/** Shows the panel in a mode on top of the layers; the query keeps its last text. */
export function openFind(mode: FindMode): void {
  const panel = findPanel();
  if (!panel) return;
  panel.hidden = false;
  panel.dataset.mode = mode;
  dropLayer();
  removeLayer = registerLayer(closeFind);
  const field = queryField();
  field?.focus();
  field?.select();
  // In folder mode the matches stay as they are, highlights included, until the next search.
  if (mode === 'folder') run(followDocument(false), false);
  else runSearch(queryText());
}

/** Hides the panel and the folder results; the highlights go and the editor gets the focus. */
export function closeFind(): void {
  const panel = findPanel();
  if (panel) panel.hidden = true;
  closeFolderResults();
  cancelPendingSearch();
  dropLayer();
  const view = activeView();
  if (view && !view.isDestroyed) {
    clearMatches(view.state, view.dispatch);
    view.focus();
  }
  updateCounter();
}

/** A new editor view: the panel hidden and empty, leaving the folder results and the focus alone. */
function resetFind(view: EditorView): void {
  const panel = findPanel();
  if (panel) panel.hidden = true;
  cancelPendingSearch();
  dropLayer();
  updateCounter(view);
}

function onClick(id: string, action: () => void): void {
  document.getElementById(id)?.addEventListener('click', action);
}

function onQueryKey(event: KeyboardEvent): void {
  if (event.key !== 'Enter') return;
  event.preventDefault();
  if (findPanel()?.dataset.mode === 'folder') {
    void searchInFolder(queryText());
    return;
  }
  flushSearch();
  step(event.shiftKey ? -1 : 1);
}

function toggleMatchCase(): void {
  matchCase = !matchCase;
  document.getElementById('find-case')?.setAttribute('aria-pressed', String(matchCase));
  runSearch(queryText());
}

/** Wires the panel's controls and follows the documents' matches; once, at start-up. */
export function initFind(options: FindPanelOptions): void {
  activeView = options.activeView;
  watchFind({
    // Every new editor instance starts with the panel hidden.
    started: resetFind,
    // An edit finds the matches again: the counter shows it at once.
    changed: (view) => {
      if (view === activeView()) updateCounter();
    },
  });
  const field = queryField();
  field?.addEventListener('input', scheduleSearch);
  field?.addEventListener('keydown', onQueryKey);
  onClick('find-next', () => step(1));
  onClick('find-prev', () => step(-1));
  onClick('find-close', closeFind);
  onClick('find-case', toggleMatchCase);
  onClick('find-replace-one', () => replaceCurrent(fieldText('find-replacement')));
  onClick('find-replace-all', () => {
    if (queryText() !== '') replaceAll(fieldText('find-replacement'));
  });
}

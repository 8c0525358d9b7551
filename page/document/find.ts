// The find panel above the editor: finding and replacing plain text in the
// open document, and in its folder mode collecting the query of the folder
// search. The pieces live beside this file; this is the module the rest of
// the page uses.

import { closeFolderResults, searchInFolder } from '../workspace/folder_search';
import { getEditorView } from './editor';
import {
  clearMatches,
  findPanel,
  findState,
  queryField,
  queryText,
  redraw,
  updateCounter,
  type FindMode,
} from './find_state';
import { cancelPendingSearch, flushSearch, runSearch, scheduleSearch, step } from './find_search';
import { replaceAll, replaceCurrent } from './find_replace';
import { registerLayer } from '../ui/layers';

export { findMatches, type FindMatch, type TextMatch } from './find_text';
export { decorationsFor, findPlugin, findPluginKey } from './find_plugin';
export { matchCount, type FindMode } from './find_state';
export { flushSearch, runSearch, step } from './find_search';
export { replaceAll, replaceCurrent } from './find_replace';

let removeLayer: (() => void) | null = null;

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
  if (mode !== 'folder') runSearch(queryText());
}

/** Hides the panel and the folder results; the highlights go and the editor gets the focus. */
export function closeFind(): void {
  const panel = findPanel();
  if (panel) panel.hidden = true;
  closeFolderResults();
  clearMatches();
  cancelPendingSearch();
  updateCounter();
  dropLayer();
  const view = getEditorView();
  if (view) {
    redraw(view);
    view.focus();
  }
}

/** Before every new editor instance: hidden and empty, leaving the folder results and the focus alone. */
export function resetFind(): void {
  const panel = findPanel();
  if (panel) panel.hidden = true;
  clearMatches();
  cancelPendingSearch();
  dropLayer();
  updateCounter();
}

function onClick(id: string, action: () => void): void {
  document.getElementById(id)?.addEventListener('click', action);
}

function fieldText(id: string): string {
  return (document.getElementById(id) as HTMLInputElement | null)?.value ?? '';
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
  findState.matchCase = !findState.matchCase;
  document.getElementById('find-case')?.setAttribute('aria-pressed', String(findState.matchCase));
  runSearch(queryText());
}

/** Wires the panel's controls; once, at start-up. */
export function initFind(): void {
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

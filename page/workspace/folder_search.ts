// The folder search panel beside the editor: sends the find panel's query to
// the host for every Markdown file below a folder and lists the matching
// lines; a click on one opens its file. Only the newest search may fill the
// panel, however late an earlier one answers.

import { dialog, invoke, path } from '../host/bridge';
import { registerLayer } from '../ui/layers';
import { fileName } from '../document/disk_file';
import { workspace } from './workspace';
import { showToast } from '../ui/toast';
import { sidebarRoot } from './sidebar';
import { errorText } from '../util/error_text';

/** One matching line as the host reports it. */
export interface SearchHit {
  path: string;
  line_no: number;
  line: string;
}

export interface SearchResult {
  hits: SearchHit[];
  /** True when the host stopped at its limit of hits. */
  truncated: boolean;
}

let removeLayer: (() => void) | null = null;
/** Numbers the searches as they are asked for. */
let requested = 0;
/** The search that owns the panel; answers of any other one are dropped. */
let shown = 0;

function element(id: string): HTMLElement | null {
  return document.getElementById(id);
}

/**
 * The folder to search: the sidebar's root, else the open document's folder,
 * else one the user picks (for this search only). Null when there is none,
 * also when the dialog is cancelled.
 */
export async function folderSearchRoot(): Promise<string | null> {
  const root = sidebarRoot();
  if (root) return root;
  const current = workspace.active.path;
  if (current !== null) return path.dirname(current);
  try {
    return await dialog.open({ directory: true });
  } catch (error) {
    showToast(errorText(error));
    return null;
  }
}

/** Searches the chosen folder for the query as typed, ignoring case. */
export async function searchInFolder(query: string): Promise<void> {
  const serial = ++requested;
  let folder: string | null;
  try {
    folder = await folderSearchRoot();
  } catch {
    return; // the path service failed: nothing is shown
  }
  // A newer search asked for meanwhile takes over; one that ends here
  // (cancelled, empty query) leaves the panel to the search that has it.
  if (serial !== requested || !folder || query === '') return;
  shown = serial;

  const panel = element('folder-results');
  if (!panel) return;
  panel.hidden = false;
  removeLayer?.();
  removeLayer = registerLayer(closeFolderResults);
  setTitle(`Поиск в ${folder}…`);
  element('folder-results-body')?.replaceChildren();

  let result: SearchResult;
  try {
    result = await invoke<SearchResult>('search_dir', { root: folder, query, caseSensitive: false });
  } catch (error) {
    if (serial === shown) showToast(errorText(error));
    return;
  }
  if (serial === shown) renderResult(folder, query, result);
}

function setTitle(text: string): void {
  const title = element('folder-results-title');
  if (title) title.textContent = text;
}

/** "{file}:{line} {text}", the line without its surrounding white space. */
export function hitText(hit: SearchHit): string {
  return `${fileName(hit.path)}:${hit.line_no} ${hit.line.trim()}`;
}

export function resultTitle(folder: string, query: string, result: SearchResult): string {
  const count = result.hits.length;
  return result.truncated
    ? `${folder}: показаны первые ${count} совпадений «${query}»`
    : `${folder}: совпадений «${query}» — ${count}`;
}

function renderResult(folder: string, query: string, result: SearchResult): void {
  setTitle(resultTitle(folder, query, result));
  const rows = result.hits.map((hit) => {
    const row = document.createElement('div');
    row.className = 'folder-hit';
    row.textContent = hitText(hit);
    row.title = hit.path;
    // The open shows its own failure in the toast.
    row.addEventListener('click', () => void workspace.open(hit.path).catch(() => undefined));
    return row;
  });
  element('folder-results-body')?.replaceChildren(...rows);
}

/** Hides the panel and takes its layer off the stack. */
export function closeFolderResults(): void {
  const panel = element('folder-results');
  if (panel) panel.hidden = true;
  removeLayer?.();
  removeLayer = null;
}

/** Wires the close button; once, at start-up. */
export function initFolderResults(): void {
  element('folder-results-close')?.addEventListener('click', closeFolderResults);
}

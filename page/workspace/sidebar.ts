// The sidebar: the recent files, the name filter and the tree of one root
// folder. The tree is listed folder by folder as the user expands it; while
// the filter holds text it shows the host's filtered listing instead, fully
// expanded. Only the most recently requested tree is ever shown.

import { dialog, invoke } from '../host/bridge';
import { showContextMenu, type ContextMenuItem } from '../ui/context_menu';
import { documentState, subscribeDocumentState } from '../document/document_state';
import { openExternally } from '../document/lifecycle';
import { isMarkdownName, joinPath, pathBelow, samePath } from '../util/paths';
import { showToast } from '../ui/toast';
import { addRecentFile, initRecentFiles, type OpenFile } from './recent_files';
import {
  createFileIn,
  createFolderIn,
  deleteEntry,
  moveEntry,
  renameEntry,
  type SidebarActionContext,
} from './sidebar_actions';
import { showError } from './sidebar_errors';
import {
  childListOf,
  filteredTree,
  isExpanded,
  rowAt,
  rowEntry,
  setExpanded,
  treeLevel,
  type Entry,
} from './sidebar_tree';

export const FILTER_DELAY_MS = 150;
const NO_ROOT_TEXT = 'Сначала откройте папку';

let root: string | null = null;
let filterText = '';
let filterTimer: ReturnType<typeof setTimeout> | null = null;
let openFile: OpenFile = async () => undefined;
let lastRecordedPath: string | null = null;

let sidebar: HTMLElement | null = null;
let tree: HTMLElement | null = null;

/** Counts rebuilds; a listing that arrives for an older one is dropped. */
let generation = 0;
/** What the shown tree was built as; null while a rebuild is under way. */
let shownKind: 'lazy' | 'filtered' | null = null;
/** Folders whose first listing is still loading. */
const loading = new WeakSet<HTMLElement>();

const actions: SidebarActionContext = {
  reload: () => reloadSidebar(),
  open: (path) => openFile(path),
};

/** The root folder, or null until one is chosen. */
export function sidebarRoot(): string | null {
  return root;
}

async function listing(
  command: string,
  args: Record<string, unknown>,
  wanted: () => boolean = () => true,
): Promise<Entry[]> {
  try {
    const result = await invoke<Entry[]>(command, args);
    return Array.isArray(result) ? result : [];
  } catch (error) {
    if (wanted()) showError(error);
    return [];
  }
}

function markCurrentIn(scope: ParentNode, path: string | null): void {
  for (const row of scope.querySelectorAll<HTMLElement>('.tree-file')) {
    const rowPath = row.dataset.path;
    row.classList.toggle('current', path !== null && rowPath !== undefined && samePath(rowPath, path));
  }
}

/** Marks the rows of the open file (exact path match) and unmarks all others. */
export function highlightCurrentFile(path: string | null): void {
  const scope = sidebar ?? tree;
  if (scope) markCurrentIn(scope, path);
}

/** The latest rebuild; settles once its tree is shown or superseded. */
let latestRebuild: Promise<void> = Promise.resolve();

/** Makes the folder the root and rebuilds the tree; resolves once it is shown (or superseded). */
export function setSidebarRoot(folder: string): Promise<void> {
  latestRebuild = rebuild(folder);
  return latestRebuild;
}

/** Waits until no rebuild is under way, however many follow one another. */
async function rebuildsSettled(): Promise<void> {
  for (;;) {
    const waiting = latestRebuild;
    await waiting;
    if (waiting === latestRebuild) return;
  }
}

async function rebuild(folder: string): Promise<void> {
  root = folder;
  const mine = ++generation;
  const query = filterText;
  shownKind = null;
  tree?.replaceChildren();
  const current = () => mine === generation;

  const list =
    query === ''
      ? treeLevel(await listing('list_dir', { path: folder }, current))
      : filteredTree(await listing('list_dir_filtered', { root: folder, query }, current));
  if (!current()) return;
  tree?.append(list);
  shownKind = query === '' ? 'lazy' : 'filtered';
  highlightCurrentFile(documentState.currentPath);
}

/** Rebuilds the tree at the current root, if there is one. */
export async function reloadSidebar(): Promise<void> {
  if (root !== null) await setSidebarRoot(root);
}

/** Lists a folder the first time it opens; null when it is loaded already or loading. */
async function loadFolder(row: HTMLElement): Promise<HTMLUListElement | null> {
  const entry = rowEntry(row);
  if (!entry?.is_dir || loading.has(row) || childListOf(row)) return null;
  loading.add(row);
  const list = treeLevel(await listing('list_dir', { path: entry.path }));
  loading.delete(row);
  markCurrentIn(list, documentState.currentPath);
  row.parentElement?.append(list);
  setExpanded(row, true);
  return list;
}

function toggleFolder(row: HTMLElement): void {
  if (childListOf(row)) setExpanded(row, !isExpanded(row));
  else void loadFolder(row);
}

function openEntry(entry: Entry): void {
  if (isMarkdownName(entry.name)) {
    // The open shows its own failure.
    openFile(entry.path).catch(() => undefined);
  } else {
    openExternally(entry.path).catch(showError);
  }
}

function rowMenu(entry: Entry): ContextMenuItem[] {
  const items: ContextMenuItem[] = [];
  if (entry.is_dir) {
    items.push(
      { label: 'Новый файл', onClick: () => void createFileIn(entry.path, actions) },
      { label: 'Новая папка', onClick: () => void createFolderIn(entry.path, actions) },
    );
  }
  items.push(
    { label: 'Переименовать…', onClick: () => void renameEntry(entry, actions) },
    { label: 'Переместить…', onClick: () => void moveEntry(entry, actions) },
    { label: 'Удалить', danger: true, onClick: () => void deleteEntry(entry, actions) },
  );
  return items;
}

function onContextMenu(event: MouseEvent, container: HTMLElement): void {
  event.preventDefault();
  const row = rowAt(event.target, container);
  const entry = row ? rowEntry(row) : undefined;
  if (entry) {
    showContextMenu(event.clientX, event.clientY, rowMenu(entry));
    return;
  }
  const folder = root;
  if (folder === null) {
    showToast(NO_ROOT_TEXT);
    return;
  }
  showContextMenu(event.clientX, event.clientY, [
    { label: 'Новый файл', onClick: () => void createFileIn(folder, actions) },
    { label: 'Новая папка', onClick: () => void createFolderIn(folder, actions) },
  ]);
}

function cancelFilterTimer(): void {
  if (filterTimer === null) return;
  clearTimeout(filterTimer);
  filterTimer = null;
}

function wireFilter(input: HTMLInputElement | null, clear: HTMLElement | null): void {
  input?.addEventListener('input', () => {
    filterText = input.value;
    if (clear) clear.hidden = filterText === '';
    cancelFilterTimer();
    filterTimer = setTimeout(() => {
      filterTimer = null;
      if (root !== null) void setSidebarRoot(root);
    }, FILTER_DELAY_MS);
  });
  clear?.addEventListener('click', () => {
    if (input) input.value = '';
    filterText = '';
    clear.hidden = true;
    cancelFilterTimer();
    if (root !== null) void setSidebarRoot(root);
  });
}

/**
 * Start-up: finds the sidebar's elements, draws the recent list, records every
 * newly opened document in it and wires the tree, its menus and the filter.
 * `open` opens a Markdown file clicked in the tree or the recent list.
 */
export function initSidebar(open: OpenFile): void {
  sidebar = document.getElementById('sidebar');
  tree = document.getElementById('sidebar-tree');
  const input = document.getElementById('sidebar-filter-input') as HTMLInputElement | null;
  const clear = document.getElementById('sidebar-filter-clear');
  openFile = open;

  initRecentFiles(document.getElementById('sidebar-recent'), open);
  subscribeDocumentState((state) => {
    const path = state.currentPath;
    if (path === null || path === lastRecordedPath) return;
    lastRecordedPath = path;
    addRecentFile(path);
  });

  const container = tree;
  container?.addEventListener('contextmenu', (event) => onContextMenu(event, container));
  container?.addEventListener('click', (event) => {
    const row = rowAt(event.target, container);
    const entry = row ? rowEntry(row) : undefined;
    if (!row || !entry) return;
    if (entry.is_dir) toggleFolder(row);
    else openEntry(entry);
  });

  wireFilter(input, clear);
}

function rowOf(kind: 'tree-dir' | 'tree-file', path: string): HTMLElement | null {
  if (!tree) return null;
  for (const row of tree.querySelectorAll<HTMLElement>(`.${kind}`)) {
    if (row.dataset.path !== undefined && samePath(row.dataset.path, path)) return row;
  }
  return null;
}

/**
 * Shows a file that lies inside the tree: opens the folders from the root
 * down to it (listing those not yet loaded), marks its row and scrolls it
 * into view. A file outside the tree, or one the filter hides, only gets its
 * mark where it is shown.
 */
export async function revealInSidebar(path: string): Promise<void> {
  // A rebuild requested with the document's change (after a rename or move)
  // would fold the folders away again: reveal in the tree it shows.
  await rebuildsSettled();
  const top = root;
  const rest = top === null ? null : pathBelow(path, top);
  if (top !== null && rest !== null && shownKind === 'lazy') {
    const mine = generation;
    const folders = rest.split('/').filter((part) => part !== '');
    folders.pop();
    let folder = top;
    for (const name of folders) {
      folder = joinPath(folder, name);
      const row = rowOf('tree-dir', folder);
      if (!row || mine !== generation) break;
      if (!childListOf(row)) await loadFolder(row);
      else if (!isExpanded(row)) setExpanded(row, true);
    }
  }
  highlightCurrentFile(documentState.currentPath);
  rowOf('tree-file', path)?.scrollIntoView({ block: 'nearest' });
}

/** Opens every listed folder again, each after its parent's contents arrived. */
async function reopenFolders(list: Element, paths: ReadonlySet<string>, mine: number): Promise<void> {
  await Promise.all(
    [...list.children].map(async (item) => {
      const row = item.firstElementChild;
      if (!(row instanceof HTMLElement) || !paths.has(row.dataset.path ?? '') || mine !== generation) return;
      // A folder the user opened meanwhile is walked into as it is.
      const children = childListOf(row) ?? (await loadFolder(row));
      if (children && mine === generation) await reopenFolders(children, paths, mine);
    }),
  );
}

/** Rebuilds the tree and opens again the folders whose contents had been loaded. */
export async function refreshSidebarKeepingExpanded(): Promise<void> {
  if (root === null) return;
  const loaded = new Set<string>();
  if (tree && shownKind === 'lazy') {
    for (const row of tree.querySelectorAll<HTMLElement>('.tree-dir')) {
      if (childListOf(row) && row.dataset.path !== undefined) loaded.add(row.dataset.path);
    }
  }
  const rebuilt = setSidebarRoot(root);
  const mine = generation;
  await rebuilt;
  if (mine !== generation || shownKind !== 'lazy' || loaded.size === 0) return;
  const top = tree?.firstElementChild;
  if (top) await reopenFolders(top, loaded, mine);
}

/** The command `openFolder`: roots the tree at a folder the user picks. */
export async function openFolder(): Promise<void> {
  let folder: string | null;
  try {
    folder = await dialog.open({ directory: true });
  } catch (error) {
    showError(error);
    return;
  }
  if (folder) await setSidebarRoot(folder);
}

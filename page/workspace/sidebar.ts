// The sidebar: the recent files, the name filter and the tree of one root
// folder, headed by the folder's name. The tree is listed folder by folder as
// the user expands it; while the filter holds text it shows the host's
// filtered listing instead, fully expanded. Only the most recently requested
// tree is ever shown. The tree works by keyboard as well as by mouse.

import { dialog, invoke } from '../host/bridge';
import { showContextMenu, type ContextMenuItem } from '../ui/context_menu';
import { registerLayer } from '../ui/layers';
import { showToast } from '../ui/toast';
import { isMarkdownName, joinPath, lastComponent, pathBelow, samePath } from '../util/paths';
import { addRecentFile, initRecentFiles, type OpenFile } from './recent_files';
import {
  createFileIn,
  createFolderIn,
  deleteEntry,
  moveEntry,
  moveEntryTo,
  renameEntry,
  type SidebarActionContext,
} from './sidebar_actions';
import { installTreeDrag } from './sidebar_drag';
import { showError } from './sidebar_errors';
import { activeRow, makeActive, settleActiveRow, visibleRows } from './sidebar_focus';
import { TreeKeys, isTreeKey, snapshot, type KeyPress } from './sidebar_keys';
import { toggleSidebar } from './sidebar_visibility';
import { workspace } from './workspace';
import {
  childListOf,
  filteredTree,
  isExpanded,
  rowAt,
  rowEntry,
  rowLevel,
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
let rootName: HTMLElement | null = null;

/** Counts rebuilds; a listing that arrives for an older one is dropped. */
let generation = 0;
/** What the shown tree was built as; null while a rebuild is under way. */
let shownKind: 'lazy' | 'filtered' | null = null;
/** Folders whose first listing is still loading, with the listing's child list. */
const loading = new WeakMap<HTMLElement, Promise<HTMLUListElement>>();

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

const rootListeners: ((folder: string) => void)[] = [];

/** Calls the listener with every new root, as it is set; it stays for the page's lifetime. */
export function subscribeSidebarRoot(listener: (folder: string) => void): void {
  rootListeners.push(listener);
}

/** Makes the folder the root and rebuilds the tree; resolves once it is shown (or superseded). */
export function setSidebarRoot(folder: string): Promise<void> {
  return startRebuild(folder, false);
}

function startRebuild(folder: string, focusLandsLater: boolean): Promise<void> {
  const changed = folder !== root;
  latestRebuild = rebuild(folder, focusLandsLater);
  if (changed) for (const listener of rootListeners) listener(folder);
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

// While the tree is rebuilt its rows are gone. The focus then waits on the
// tree itself, and keys meant for the tree wait with it: once a row has the
// focus again they act on it, in order, so keys typed into a refresh (the
// window regained the focus, an item was renamed) are not lost.

const waitingKeys: KeyPress[] = [];
/** How many callers will put the focus on a row once their work is done. */
let landingsDue = 0;
let treeKeys: TreeKeys | null = null;

/** The row the focus is on, if it lies in the tree. */
function focusedRow(): HTMLElement | null {
  const focused = document.activeElement;
  return tree && focused instanceof HTMLElement && tree.contains(focused) && rowEntry(focused)
    ? focused
    : null;
}

/** True while the focus waits on the tree for its rows. */
function focusWaits(): boolean {
  return tree !== null && document.activeElement === tree;
}

/**
 * True when nothing holds the keyboard that the tree would take it from.
 * `editorToo`: the editor counts as free, for it took the focus only because
 * a prompt started from the tree was closed with Escape.
 */
function focusIsFree(editorToo: boolean): boolean {
  const focused = document.activeElement;
  if (focused === null || focused === document.body || focusWaits() || focusedRow() !== null) return true;
  return editorToo && focused instanceof Element && focused.closest('#editor') !== null;
}

/** Puts the focus on the row, then lets the keys that waited for it act. */
function land(row: HTMLElement): void {
  if (!tree) return;
  const keys = waitingKeys.splice(0);
  makeActive(tree, row, true);
  for (const key of keys) {
    // A key that opened a prompt or a menu took the focus away: the rest are dropped.
    const at = focusedRow();
    if (!at || !treeKeys) break;
    treeKeys.press(at, key);
  }
}

/** Focuses the shown row of the item, or (`fallback`) the active row, unless something else took the keyboard. */
function focusRowAt(path: string, editorToo: boolean, fallback = true): boolean {
  if (!tree || !focusIsFree(editorToo)) return false;
  const row = visibleRows(tree).find((candidate) => candidate.dataset.path === path);
  const target = row ?? (fallback ? activeRow(tree) : null);
  if (target) land(target);
  return row !== undefined;
}

/** A key pressed while the focus is on the tree itself rather than on a row. */
function onWaitingKey(event: KeyboardEvent): void {
  if (!tree || !isTreeKey(event)) return;
  event.preventDefault();
  if (waitingKeys.length < 64) waitingKeys.push(snapshot(event));
  // Nothing is under way that will put the focus on a row: the active row takes the key now.
  const row = activeRow(tree);
  if (shownKind !== null && landingsDue === 0 && row) land(row);
}

/** Shows the root folder's name above the tree, its whole path on hover. */
function showRootName(folder: string): void {
  if (!rootName) return;
  rootName.textContent = lastComponent(folder) || folder;
  rootName.title = folder;
  rootName.hidden = false;
}

/** The path of the row that had the focus when a rebuild still under way began. */
let focusedBeforeRebuild: string | null = null;

/**
 * `focusLandsLater`: the caller puts the focus back itself once it has
 * opened folders again, so a focused row not shown yet leaves it waiting.
 */
async function rebuild(folder: string, focusLandsLater: boolean): Promise<void> {
  root = folder;
  showRootName(folder);
  const mine = ++generation;
  const query = filterText;
  // A rebuild takes the rows away: the focus goes back to the same item afterwards.
  const focusedPath = focusedRow()?.dataset.path ?? (focusWaits() ? focusedBeforeRebuild : null);
  focusedBeforeRebuild = focusedPath;
  shownKind = null;
  tree?.replaceChildren();
  if (focusedPath !== null) tree?.focus({ preventScroll: true });
  const current = () => mine === generation;

  const list =
    query === ''
      ? treeLevel(await listing('list_dir', { path: folder }, current))
      : filteredTree(await listing('list_dir_filtered', { root: folder, query }, current));
  if (!current()) return;
  focusedBeforeRebuild = null;
  tree?.append(list);
  shownKind = query === '' ? 'lazy' : 'filtered';
  highlightCurrentFile(workspace.active.path);
  if (!tree) return;
  const currentRow = workspace.active.path === null ? null : rowOf('tree-file', workspace.active.path);
  settleActiveRow(tree, currentRow);
  if (focusedPath !== null && focusWaits()) focusRowAt(focusedPath, false, !focusLandsLater);
}

/** Rebuilds the tree at the current root, if there is one. */
export async function reloadSidebar(): Promise<void> {
  if (root !== null) await setSidebarRoot(root);
}

/**
 * Lists a folder the first time it opens and shows its contents; null when
 * it is no folder or was loaded before. While the first listing is under
 * way, yields that listing again.
 */
async function loadFolder(row: HTMLElement): Promise<HTMLUListElement | null> {
  const entry = rowEntry(row);
  if (!entry?.is_dir || childListOf(row)) return null;
  const pending = loading.get(row);
  if (pending) return pending;
  const listed = (async () => {
    const list = treeLevel(await listing('list_dir', { path: entry.path }), rowLevel(row) + 1);
    loading.delete(row);
    markCurrentIn(list, workspace.active.path);
    row.parentElement?.append(list);
    setExpanded(row, true);
    return list;
  })();
  loading.set(row, listed);
  return listed;
}

function collapseFolder(row: HTMLElement): void {
  setExpanded(row, false);
  if (tree) settleActiveRow(tree);
}

function toggleFolder(row: HTMLElement): void {
  if (loading.has(row)) return;
  if (!childListOf(row)) void loadFolder(row);
  else if (isExpanded(row)) collapseFolder(row);
  else setExpanded(row, true);
}

async function expandFolder(row: HTMLElement): Promise<void> {
  if (childListOf(row)) setExpanded(row, true);
  else await loadFolder(row);
}

function openEntry(entry: Entry): void {
  if (isMarkdownName(entry.name)) {
    // The open shows its own failure.
    openFile(entry.path).catch(() => undefined);
  } else {
    workspace.openExternally(entry.path).catch(showError);
  }
}

/** The focused row's place among the shown rows, and the item that takes its place when it goes. */
function placeOf(row: HTMLElement): { index: number; neighbour: string | null } {
  const shown = tree ? visibleRows(tree) : [];
  const index = shown.indexOf(row);
  const neighbour = shown[index + 1] ?? shown[index - 1];
  return { index, neighbour: neighbour?.dataset.path ?? null };
}

/**
 * After an action the keys started on a row: the focus goes back to the
 * item where it is now (its folders opened down to it), or to the row that
 * took the place of one that went.
 */
async function refocusAfter(row: HTMLElement, action: Promise<string | null | boolean>): Promise<void> {
  const before = placeOf(row);
  const outcome = await action;
  if (!tree || !focusIsFree(true)) return;
  let target: string | null;
  if (typeof outcome === 'string') target = outcome;
  else if (outcome === true) target = before.neighbour;
  else target = row.dataset.path ?? null;
  landingsDue += 1;
  try {
    if (focusedRow() !== row) tree.focus({ preventScroll: true });
    await rebuildsSettled();
    if (target !== null) await expandTo(target);
  } finally {
    landingsDue -= 1;
  }
  if (!focusIsFree(true) || (target !== null && focusRowAt(target, true, false))) return;
  const shown = visibleRows(tree);
  const fallback = shown[Math.min(Math.max(before.index, 0), shown.length - 1)];
  if (fallback) land(fallback);
}

type RowAction = (entry: Entry, context: SidebarActionContext) => Promise<string | null | boolean>;

function rowMenu(entry: Entry, row: HTMLElement, byKeyboard: boolean): ContextMenuItem[] {
  const run = (action: RowAction) => () => {
    const done = action(entry, actions);
    void (byKeyboard ? refocusAfter(row, done) : done);
  };
  const items: ContextMenuItem[] = [];
  if (entry.is_dir) {
    items.push(
      { label: 'Новый файл', onClick: () => void createFileIn(entry.path, actions) },
      { label: 'Новая папка', onClick: () => void createFolderIn(entry.path, actions) },
    );
  }
  items.push(
    { label: 'Переименовать…', onClick: run(renameEntry) },
    { label: 'Переместить…', onClick: run(moveEntry) },
    { label: 'Удалить', danger: true, onClick: run(deleteEntry) },
  );
  return items;
}

function onContextMenu(event: MouseEvent, container: HTMLElement): void {
  event.preventDefault();
  const row = rowAt(event.target, container);
  const entry = row ? rowEntry(row) : undefined;
  if (row && entry) {
    showContextMenu(event.clientX, event.clientY, rowMenu(entry, row, false));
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

/** The row's menu opened from the keyboard, under the row, its first item focused. */
function keyboardMenu(row: HTMLElement): void {
  const entry = rowEntry(row);
  if (!entry) return;
  const box = row.getBoundingClientRect();
  showContextMenu(box.left + 8, box.bottom, rowMenu(entry, row, true), { returnFocusTo: row });
}

const treeKeyActions = {
  open: (row: HTMLElement) => {
    const entry = rowEntry(row);
    if (entry) openEntry(entry);
  },
  expand: expandFolder,
  collapse: collapseFolder,
  rename: (row: HTMLElement) => {
    const entry = rowEntry(row);
    if (entry) void refocusAfter(row, renameEntry(entry, actions));
  },
  trash: (row: HTMLElement) => {
    const entry = rowEntry(row);
    if (entry) void refocusAfter(row, deleteEntry(entry, actions));
  },
  menu: keyboardMenu,
};

function cancelFilterTimer(): void {
  if (filterTimer === null) return;
  clearTimeout(filterTimer);
  filterTimer = null;
}

/** Waits until the tree shows what the filter field holds, rebuilding at once if a change is still waiting. */
async function filterSettled(): Promise<void> {
  if (filterTimer !== null && root !== null) {
    cancelFilterTimer();
    await setSidebarRoot(root);
  } else {
    await rebuildsSettled();
  }
}

function clearFilter(input: HTMLInputElement | null, clear: HTMLElement | null): void {
  if (input) input.value = '';
  filterText = '';
  if (clear) clear.hidden = true;
  cancelFilterTimer();
  if (root !== null) void setSidebarRoot(root);
}

function wireFilter(input: HTMLInputElement | null, clear: HTMLElement | null): void {
  // While the field has the focus and holds text, Escape empties it: a layer
  // of its own, so a menu opened above it still closes first.
  let removeLayer: (() => void) | null = null;
  const syncEscape = (): void => {
    const wanted = input !== null && document.activeElement === input && filterText !== '';
    if (wanted && !removeLayer) {
      removeLayer = registerLayer(() => {
        removeLayer = null;
        clearFilter(input, clear);
      });
    } else if (!wanted && removeLayer) {
      removeLayer();
      removeLayer = null;
    }
  };
  input?.addEventListener('focus', syncEscape);
  input?.addEventListener('blur', syncEscape);
  input?.addEventListener('input', () => {
    filterText = input.value;
    if (clear) clear.hidden = filterText === '';
    syncEscape();
    cancelFilterTimer();
    filterTimer = setTimeout(() => {
      filterTimer = null;
      if (root !== null) void setSidebarRoot(root);
    }, FILTER_DELAY_MS);
  });
  // Down goes into the tree, Enter opens the first file among the results of
  // what was typed (an empty field has none); both wait for that tree.
  input?.addEventListener('keydown', (event) => {
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (!plain || event.isComposing) return;
    if (event.key !== 'ArrowDown' && (event.key !== 'Enter' || input.value === '')) return;
    event.preventDefault();
    const key = event.key;
    void filterSettled().then(() => {
      if (!tree || document.activeElement !== input) return;
      const shown = visibleRows(tree);
      if (key === 'ArrowDown') {
        const first = shown[0];
        if (first) makeActive(tree, first, true);
        return;
      }
      const file = shown.find((row) => !rowEntry(row)?.is_dir);
      const entry = file && rowEntry(file);
      if (entry) openEntry(entry);
    });
  });
  clear?.addEventListener('click', () => {
    clearFilter(input, clear);
    syncEscape();
  });
}

/**
 * Start-up: finds the sidebar's elements, draws the recent list, records every
 * newly opened document in it and wires the tree, its menus and keys and the
 * filter. `open` opens a Markdown file clicked in the tree or the recent list.
 */
export function initSidebar(open: OpenFile): void {
  sidebar = document.getElementById('sidebar');
  tree = document.getElementById('sidebar-tree');
  rootName = document.getElementById('sidebar-root');
  const input = document.getElementById('sidebar-filter-input') as HTMLInputElement | null;
  const clear = document.getElementById('sidebar-filter-clear');
  openFile = open;

  initRecentFiles(document.getElementById('sidebar-recent'), open);
  workspace.on('state', (doc) => {
    const path = doc.path;
    if (path === null || path === lastRecordedPath) return;
    lastRecordedPath = path;
    addRecentFile(path);
  });

  const container = tree;
  if (container) {
    container.setAttribute('role', 'tree');
    if (rootName) container.setAttribute('aria-labelledby', rootName.id);
    // Focusable by script only: the focus waits here while the rows are rebuilt.
    container.tabIndex = -1;
    const keys = new TreeKeys(container, treeKeyActions);
    treeKeys = keys;
    container.addEventListener('keydown', (event) => {
      if (event.target === container) onWaitingKey(event);
      else keys.handle(event);
    });
    container.addEventListener('focusout', (event) => {
      if (event.target === container) waitingKeys.length = 0;
    });
    container.addEventListener('focusin', (event) => {
      const row = rowAt(event.target, container);
      if (row) makeActive(container, row);
    });
    // A name cut short by the sidebar's width shows whole on hover.
    container.addEventListener('mouseover', (event) => {
      const row = rowAt(event.target, container);
      const entry = row && rowEntry(row);
      if (row && entry) row.title = row.scrollWidth > row.clientWidth ? entry.name : '';
    });
  }
  if (container) {
    installTreeDrag(container, rootName, {
      root: () => root,
      move: (entry, destination) => moveEntryTo(entry, destination, actions),
      expand: expandFolder,
      isExpanded,
    });
  }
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

/** Opens the folders of the lazy tree from the root down to the item's own folder, listing those not yet loaded. */
async function expandTo(path: string): Promise<void> {
  const top = root;
  const rest = top === null ? null : pathBelow(path, top);
  if (top === null || rest === null || shownKind !== 'lazy') return;
  const mine = generation;
  const folders = rest.split('/').filter((part) => part !== '');
  folders.pop();
  let folder = top;
  for (const name of folders) {
    folder = joinPath(folder, name);
    const row = rowOf('tree-dir', folder);
    if (!row || mine !== generation) break;
    await expandFolder(row);
  }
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
  await expandTo(path);
  highlightCurrentFile(workspace.active.path);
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
  const focused = focusedRow()?.dataset.path ?? (focusWaits() ? focusedBeforeRebuild : null);
  const reopening = loaded.size > 0;
  if (reopening) landingsDue += 1;
  try {
    const rebuilt = startRebuild(root, reopening);
    const mine = generation;
    await rebuilt;
    if (mine !== generation || shownKind !== 'lazy' || !reopening) return;
    const top = tree?.firstElementChild;
    if (top) await reopenFolders(top, loaded, mine);
  } finally {
    if (reopening) landingsDue -= 1;
  }
  // The row that had the focus may lie in a folder opened again only now.
  if (focused !== null && focusWaits()) focusRowAt(focused, false);
}

/**
 * The command `focusSidebar`: puts the keyboard on the tree's active row,
 * showing the sidebar first if it is hidden; on the filter field while the
 * tree has no rows.
 */
export function focusSidebar(): void {
  if (document.documentElement.getAttribute('data-sidebar') === 'hidden') toggleSidebar();
  const row = tree && activeRow(tree);
  if (tree && row) makeActive(tree, row, true);
  else document.getElementById('sidebar-filter-input')?.focus();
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

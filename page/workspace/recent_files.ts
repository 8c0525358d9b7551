// The recently opened files above the tree, most recent first, kept in local
// storage across runs. The list's collapsed state lasts until the next render.

import { invoke } from '../host/bridge';
import { fileName } from '../document/disk_file';
import { normalizePath, pathBelow } from '../util/paths';
import { showToast } from '../ui/toast';
import { readSetting, writeSetting } from '../util/stored_settings';
import { errorText } from '../util/error_text';

export const RECENT_FILES_KEY = 'quiltpad.recentFiles';
export const RECENT_FILES_LIMIT = 10;

const HEADER_TEXT = 'Недавние';
const TOGGLE_LABEL = 'Свернуть недавние';
const EXPANDED_MARK = '▾';
const COLLAPSED_MARK = '▸';

/** Opens a file; rejects when it could not be read or loaded. */
export type OpenFile = (path: string) => Promise<void>;

let container: HTMLElement | null = null;
let openFile: OpenFile = async () => undefined;

/**
 * The stored text as a list of paths in normal form. Anything that is not a
 * JSON array reads as empty; elements that are not texts are dropped, and so
 * are later spellings of a path already listed; at most ten are kept.
 */
export function parseRecentFiles(text: string | null): string[] {
  if (text === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const paths = value.filter((item): item is string => typeof item === 'string').map(normalizePath);
  return [...new Set(paths)].slice(0, RECENT_FILES_LIMIT);
}

/** The stored list, most recent first. */
export function readRecentFiles(): string[] {
  return parseRecentFiles(readSetting(RECENT_FILES_KEY));
}

function store(list: readonly string[]): void {
  writeSetting(RECENT_FILES_KEY, JSON.stringify(list.slice(0, RECENT_FILES_LIMIT)));
  renderRecentFiles();
}

/** Puts the path first, dropping it from wherever else it was. */
export function addRecentFile(path: string): void {
  const normal = normalizePath(path);
  store([normal, ...readRecentFiles().filter((known) => known !== normal)]);
}

/** Takes the path off the list. */
export function removeRecentFile(path: string): void {
  const normal = normalizePath(path);
  store(readRecentFiles().filter((known) => known !== normal));
}

/** The item at `from` now lives at `to`: entries of it, or of files inside it, follow. */
export function renameRecentFiles(from: string, to: string): void {
  const list = readRecentFiles();
  const moved = list.map((known) => {
    const rest = pathBelow(known, from);
    return rest === null ? known : normalizePath(to + rest);
  });
  if (moved.some((path, i) => path !== list[i])) store(moved);
}

/** The item at `path` is gone: its entries, and those of files inside it, leave the list. */
export function forgetRecentFiles(path: string): void {
  const list = readRecentFiles();
  const kept = list.filter((known) => pathBelow(known, path) === null);
  if (kept.length !== list.length) store(kept);
}

/** Start-up: where the list is drawn and what a click on an entry calls. */
export function initRecentFiles(element: HTMLElement | null, open: OpenFile): void {
  container = element;
  openFile = open;
  renderRecentFiles();
}

/**
 * An entry whose file is gone leaves the list with the host's message, before
 * anything asks about the open document; one whose open fails leaves it too;
 * a declined open keeps it.
 */
async function openRecent(path: string): Promise<void> {
  try {
    await invoke('stat_path', { path });
  } catch (error) {
    showToast(errorText(error));
    removeRecentFile(path);
    return;
  }
  await openFile(path).catch(() => removeRecentFile(path));
}

/** Redraws the list: nothing at all while it is empty, else a header and the entries. */
export function renderRecentFiles(): void {
  if (!container) return;
  container.replaceChildren();
  const paths = readRecentFiles();
  if (paths.length === 0) return;

  const header = document.createElement('div');
  header.className = 'recent-header';
  const title = document.createElement('span');
  title.textContent = HEADER_TEXT;
  const toggle = document.createElement('button');
  toggle.type = 'button';
  toggle.className = 'recent-toggle';
  toggle.textContent = EXPANDED_MARK;
  toggle.setAttribute('aria-label', TOGGLE_LABEL);
  header.append(title, toggle);

  const list = document.createElement('ul');
  list.className = 'recent-list';
  for (const path of paths) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'recent-item';
    button.textContent = fileName(path);
    button.title = path;
    button.addEventListener('click', () => void openRecent(path));
    item.append(button);
    list.append(item);
  }

  toggle.addEventListener('click', () => {
    list.hidden = !list.hidden;
    toggle.textContent = list.hidden ? COLLAPSED_MARK : EXPANDED_MARK;
  });

  container.append(header, list);
}

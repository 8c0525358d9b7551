// The folders the sidebar was rooted at, most recent first, kept in local
// storage across runs and offered in the File menu. A folder that is gone
// leaves the list, with a message, when the user chooses it.

import { invoke } from '../host/bridge';
import { showToast } from '../ui/toast';
import { normalizePath } from '../util/paths';
import { readSetting, writeSetting } from '../util/stored_settings';

export const RECENT_FOLDERS_KEY = 'quiltpad.recentFolders';
export const RECENT_FOLDERS_LIMIT = 10;

/** The message for a listed folder that is no longer there. */
export const folderGoneText = (path: string) => `Папка не найдена: ${path}`;

/**
 * The stored text as a list of folders in normal form: anything that is not
 * a JSON array of texts reads as empty, later spellings of a folder already
 * listed are dropped, and at most the limit is kept.
 */
export function parseRecentFolders(text: string | null): string[] {
  if (text === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const folders = value
    .filter((item): item is string => typeof item === 'string' && item !== '')
    .map(normalizePath);
  return [...new Set(folders)].slice(0, RECENT_FOLDERS_LIMIT);
}

/** The stored list, most recent first. */
export function readRecentFolders(): string[] {
  return parseRecentFolders(readSetting(RECENT_FOLDERS_KEY));
}

function store(list: readonly string[]): void {
  writeSetting(RECENT_FOLDERS_KEY, JSON.stringify(list.slice(0, RECENT_FOLDERS_LIMIT)));
}

/** Puts the folder first, dropping it from wherever else it was. */
export function addRecentFolder(folder: string): void {
  const normal = normalizePath(folder);
  const list = readRecentFolders();
  if (list[0] === normal) return;
  store([normal, ...list.filter((known) => known !== normal)]);
}

export function removeRecentFolder(folder: string): void {
  const normal = normalizePath(folder);
  store(readRecentFolders().filter((known) => known !== normal));
}

export function clearRecentFolders(): void {
  store([]);
}

/**
 * Roots the sidebar at a listed folder; one that is gone, or is no longer a
 * folder, leaves the list with a message instead.
 */
export async function openRecentFolder(
  folder: string,
  setRoot: (folder: string) => Promise<void>,
): Promise<void> {
  let isFolder = false;
  try {
    const answer = await invoke<{ is_dir?: unknown }>('stat_path', { path: folder });
    isFolder = answer?.is_dir === true;
  } catch {
    // Gone, or out of reach: told below like a folder that is not there.
  }
  if (!isFolder) {
    removeRecentFolder(folder);
    showToast(folderGoneText(folder));
    return;
  }
  await setRoot(folder);
}

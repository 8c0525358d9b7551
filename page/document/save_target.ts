// Where a save or export dialog starts and what it suggests: the document's
// own folder (or, for a document without a path, the folder the sidebar
// shows) and the document's name with the extension of what is written. A
// name picked without an extension gets that extension.

import { dialog, invoke, type FileFilter } from '../host/bridge';
import { normalizePath } from '../util/paths';

const UNTITLED = 'Untitled';

let workFolder: () => string | null = () => null;

/** Start-up: where a document without a path is offered to go (the sidebar's root). */
export function setWorkFolderSource(source: () => string | null): void {
  workFolder = source;
}

function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

function folderOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

/** The name without its extension ("notes" of "notes.md"; ".hidden" stays whole). */
export function stem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/**
 * The path a dialog suggests for the document at `current`. Without an
 * extension it is the document's own path (a save as); with one, the
 * document's name with that extension in the document's folder. A document
 * without a path is "Untitled" in the sidebar's folder, or just the name when
 * no folder is shown.
 */
export function suggestedPath(current: string | null, extension?: string): string {
  if (current !== null && extension === undefined) return current;
  const base = current === null ? UNTITLED : stem(lastSegment(current));
  const name = `${base}.${extension ?? 'md'}`;
  const folder = current === null ? workFolder() : folderOf(current);
  if (folder === null || folder === '') return name;
  return normalizePath(`${folder}/${name}`);
}

/** The path with `.extension` added when its name has no extension at all. */
export function withExtension(path: string, extension: string): string {
  return lastSegment(path).includes('.') ? path : `${path}.${extension}`;
}

async function exists(path: string): Promise<boolean> {
  try {
    await invoke('stat_path', { path });
    return true;
  } catch {
    return false;
  }
}

/**
 * Shows the save dialog starting at `suggested` and yields the picked path,
 * with the extension added to a bare name, or null when cancelled. When the
 * extended name is taken, the dialog comes again with it, so that replacing
 * that file is confirmed like any other; the same bare name picked once more
 * is taken as it is. Dialog failures reject.
 */
export async function chooseSavePath(
  options: { title?: string; filters: FileFilter[] },
  extension: string,
  suggested: string,
): Promise<string | null> {
  let defaultPath = suggested;
  let insisted: string | null = null;
  for (;;) {
    const picked = await dialog.save({ ...options, defaultPath });
    if (!picked) return null;
    const path = withExtension(picked, extension);
    if (path === picked || picked === insisted || !(await exists(path)))
      return picked === insisted ? picked : path;
    insisted = picked;
    defaultPath = path;
  }
}

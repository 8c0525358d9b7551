// Keeps the open document and the recent list attached to their files when
// the sidebar renames, moves or trashes them (or a folder holding them).
// Without this the next save would write the old path again and bring the
// item back, and the recent list would offer files that are gone.

import { documentState, setCurrentPath, setDirty } from '../document/document_state';
import { cancelAutosave } from '../document/lifecycle';
import { forgetRecentFiles, renameRecentFiles } from './recent_files';
import { pathBelow } from '../util/paths';

/**
 * The item at `from` now lives at `to`: the recent list and the document
 * follow it, the document's changes kept.
 */
export function followMovedItem(from: string, to: string): void {
  renameRecentFiles(from, to);
  const current = documentState.currentPath;
  const rest = current === null ? null : pathBelow(current, from);
  if (rest === null) return;
  const dirty = documentState.dirty;
  setCurrentPath(to + rest);
  if (dirty) setDirty(true);
}

/**
 * The item at `path` went to the trash: the document stays in the editor
 * without a path and counts as changed, so nothing writes it back and the
 * user can still save it elsewhere.
 */
export function forgetTrashedItem(path: string): void {
  forgetRecentFiles(path);
  const current = documentState.currentPath;
  if (current === null || pathBelow(current, path) === null) return;
  cancelAutosave();
  setCurrentPath(null);
  setDirty(true);
}

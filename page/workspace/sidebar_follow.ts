// Keeps the open document and the recent list attached to their files when
// the sidebar renames, moves or trashes them (or a folder holding them).
// Without this the next save would write the old path again and bring the
// item back, and the recent list would offer files that are gone.

import { forgetRecentFiles, renameRecentFiles } from './recent_files';
import { workspace } from './workspace';

/**
 * The item at `from` now lives at `to`: the recent list and the documents
 * follow it, their changes kept.
 */
export function followMovedItem(from: string, to: string): void {
  renameRecentFiles(from, to);
  for (const doc of workspace.documents) doc.followMove(from, to);
}

/**
 * The item at `path` went to the trash: a document in it stays in the editor
 * without a path and counts as changed, so nothing writes it back and the
 * user can still save it elsewhere.
 */
export function forgetTrashedItem(path: string): void {
  forgetRecentFiles(path);
  for (const doc of workspace.documents) doc.forgetPath(path);
}

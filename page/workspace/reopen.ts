// Reopening where the user left off. Started without a file, the program
// opens the document that was open (the host serves it as the start-up
// document, so its first screen shows at once) and roots the sidebar at the
// folder it showed; a document or folder that is gone is skipped without a
// word. The document comes back with its selection and view, and so does a
// document named on the command line whose place is kept.

import type { EditorView } from '@milkdown/kit/prose/view';
import { showPlaced } from '../document/first_screen_show';
import { applyViewPlace, placeOfView } from '../document/view_place';
import {
  keepSession,
  noteDocument,
  noteFolder,
  notePlace,
  placeOf,
  type SessionAtStart,
} from './last_session';
import { workspace } from './workspace';

/** The longest the window waits for the session to be written as it closes. */
const LEAVE_WAIT_MS = 2000;

/** What reopening needs of the sidebar. */
export interface ReopenedSidebar {
  setRoot(folder: string): Promise<void>;
  subscribeRoot(listener: (folder: string) => void): void;
}

let scroller: HTMLElement | null = null;

/** The folder part of an absolute path in normal form ("/" for a file at the top). */
export function folderOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

/**
 * The folder the sidebar is to follow the reopened document from: when the
 * sidebar is rooted at the folder left open, the document's own folder counts
 * as already rooted at, so that a document the user had left outside that
 * folder does not take the sidebar away from it.
 */
export function folderRootedBefore(atStart: SessionAtStart): string | null {
  if (atStart.commandLineFile || atStart.folder === null || atStart.document === null) return null;
  return folderOf(atStart.document);
}

function rememberPlace(view: EditorView | null, path: string | null): void {
  if (view && scroller && path !== null) notePlace(path, placeOfView(view, scroller));
}

/**
 * Start-up, before the start-up document opens: keeps the session up to date
 * from here on and, without a file on the command line, roots the sidebar at
 * the folder left open (not waited for).
 */
export function initReopen(
  atStart: SessionAtStart,
  editorScroller: HTMLElement,
  sidebar: ReopenedSidebar,
): void {
  scroller = editorScroller;
  // A document let go of still shows its text: where it was viewed is kept.
  workspace.on('closed', (doc) => rememberPlace(doc.view, doc.path));
  workspace.on('state', (doc) => noteDocument(doc.path));
  sidebar.subscribeRoot(noteFolder);
  if (!atStart.commandLineFile && atStart.folder !== null) void sidebar.setRoot(atStart.folder);
}

/**
 * Start-up, right after the start-up document opened (`path`, null without
 * one): its selection and view come back, in the same task as the editor
 * took the first screen's place, so no frame shows it elsewhere. The session
 * is written once, without what was gone.
 */
export function placeStartupDocument(path: string | null): void {
  const { view } = workspace.active;
  const place = path === null ? null : placeOf(path);
  if (view && scroller && place && workspace.active.path === path) applyViewPlace(view, scroller, place);
  if (scroller) {
    showPlaced(scroller);
    // For the tests: where the view is once the document is in place.
    performance.mark('startup-document-placed', { detail: { scrollTop: scroller.scrollTop } });
  }
  void keepSession();
}

/**
 * The window is about to go: the open document's place, and the session
 * with it, are written first (waited for a little while at most).
 */
export async function leaveSession(): Promise<void> {
  rememberPlace(workspace.active.view, workspace.active.path);
  await Promise.race([keepSession(), new Promise((resolve) => setTimeout(resolve, LEAVE_WAIT_MS))]);
}

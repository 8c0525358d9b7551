// The record the whole page watches: which file is open and whether it has
// changes that are not on disk. Listeners are called synchronously, in the
// order in which they subscribed, after every change.

import { normalizePath } from '../util/paths';

export interface DocumentState {
  /** Path of the open document as opened or saved, in normal form; null while untitled. */
  currentPath: string | null;
  /** Changes not on disk, or the file vanished from disk. */
  dirty: boolean;
}

export type DocumentStateListener = (state: DocumentState) => void;

/** The one shared record; listeners receive this very object. */
export const documentState: DocumentState = { currentPath: null, dirty: false };

const listeners: DocumentStateListener[] = [];

/** Appends a listener; it stays for the page's lifetime. */
export function subscribeDocumentState(listener: DocumentStateListener): void {
  listeners.push(listener);
}

function notify(): void {
  for (const listener of listeners) listener(documentState);
}

/** Adopts a path (or none) in normal form, clears the dirty flag and always notifies. */
export function setCurrentPath(path: string | null): void {
  documentState.currentPath = path === null ? null : normalizePath(path);
  documentState.dirty = false;
  notify();
}

/** Changes the dirty flag; notifies only when it actually changes. */
export function setDirty(dirty: boolean): void {
  if (documentState.dirty === dirty) return;
  documentState.dirty = dirty;
  notify();
}

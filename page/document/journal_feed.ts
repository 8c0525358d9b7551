// Feeds the recovery journal with the open document's text: at every pause
// of the editor (its report 200 ms after the last change) and, while the user
// keeps typing, at least every 100 ms, so that a crash loses no more than
// 200 ms of typing even when the write itself takes a while on a busy machine.
// On a big document taking the text costs time, and the interval grows with
// it.

import { documentState } from './document_state';
import { differsFromBaseline, getMarkdownSnapshot } from './editor';
import { journalRemove, journalWrite } from './journal';
import { currentDocument } from './open_document';

const INTERVAL_MS = 100;
/** The interval is at least this many times what taking the text last cost. */
const COST_FACTOR = 5;

let timer: ReturnType<typeof setTimeout> | null = null;
let lastCostMs = 0;

/** Records the document's text now when it is not in its file, else drops its entry. */
export function recordDocument(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const doc = currentDocument();
  if (doc.discarded) return;
  const started = performance.now();
  const snapshot = getMarkdownSnapshot();
  if (!snapshot) return;
  const unsaved = documentState.dirty || differsFromBaseline();
  if (unsaved) journalWrite(doc.id, documentState.currentPath, snapshot.full);
  else void journalRemove(doc.id);
  // Handing the text to the host costs time on this thread too.
  lastCostMs = performance.now() - started;
}

function recordSoon(): void {
  // The user edits again: a discarded text is theirs once more.
  currentDocument().discarded = false;
  if (timer !== null) return;
  timer = setTimeout(recordDocument, Math.max(INTERVAL_MS, lastCostMs * COST_FACTOR));
}

/** Starts recording while the user types in the editor inside `root`. */
export function installJournalFeed(root: HTMLElement): void {
  for (const type of ['input', 'keydown', 'paste', 'drop', 'cut']) {
    root.addEventListener(type, recordSoon, true);
  }
}

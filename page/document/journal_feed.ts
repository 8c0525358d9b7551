// Feeds the recovery journal with a document's text: at every pause of its
// editor (the report 200 ms after the last change) and, while the user keeps
// typing, at least every 100 ms, so that a crash loses no more than 200 ms of
// typing even when the write itself takes a while on a busy machine. On a big
// document taking the text costs time, and the interval grows with it.

import type { MarkdownSnapshot } from './editor';
import { journalRemove, journalWrite } from './journal';

const INTERVAL_MS = 100;
/** The interval is at least this many times what taking the text last cost. */
const COST_FACTOR = 5;
const TYPING_EVENTS = ['input', 'keydown', 'paste', 'drop', 'cut'];

/** What the feed reads of its document. */
export interface JournalledDocument {
  readonly id: string;
  readonly path: string | null;
  readonly dirty: boolean;
  /** Set when the user discarded the text: the journal keeps nothing of it until the next edit. */
  discarded: boolean;
  readonly editor: { snapshot(): MarkdownSnapshot | null; differsFromBaseline(): boolean };
}

export class JournalFeed {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastCostMs = 0;
  private readonly onTyping = () => this.recordSoon();
  private root: HTMLElement | null = null;

  constructor(private readonly doc: JournalledDocument) {}

  /** Records the document's text now when it is not in its file, else drops its entry. */
  record(): void {
    this.cancel();
    const doc = this.doc;
    if (doc.discarded) return;
    const started = performance.now();
    const snapshot = doc.editor.snapshot();
    if (!snapshot) return;
    const unsaved = doc.dirty || doc.editor.differsFromBaseline();
    if (unsaved) journalWrite(doc.id, doc.path, snapshot.full);
    else void journalRemove(doc.id);
    // Handing the text to the host costs time on this thread too.
    this.lastCostMs = performance.now() - started;
  }

  private recordSoon(): void {
    // The user edits again: a discarded text is theirs once more.
    this.doc.discarded = false;
    if (this.timer !== null) return;
    this.timer = setTimeout(() => this.record(), Math.max(INTERVAL_MS, this.lastCostMs * COST_FACTOR));
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Starts recording while the user types in the editor inside `root`. */
  attach(root: HTMLElement): void {
    this.root = root;
    for (const type of TYPING_EVENTS) root.addEventListener(type, this.onTyping, true);
  }

  /** Stops recording: the document is no longer shown. */
  detach(): void {
    this.cancel();
    for (const type of TYPING_EVENTS) this.root?.removeEventListener(type, this.onTyping, true);
    this.root = null;
  }
}

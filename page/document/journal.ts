// The recovery journal: while a document has text that is not in its file,
// the host keeps that text in the program's state folder, one entry per
// document, so that a crash, a kill or a power cut loses nothing but the last
// moments of typing. The host's journal commands run on worker threads and
// may finish in any order, so they are sent one at a time here, and only the
// newest wish per entry is sent at all.

import { invoke } from '../host/bridge';
import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';

/** An entry as the host lists it. */
export interface JournalEntry {
  id: string;
  path: string | null;
  content: string;
  saved_at: number;
}

type Wish = { path: string | null; content: string } | null;

/** The newest wish per entry not yet sent: a text to keep, or null to remove it. */
const wishes = new Map<string, Wish>();
/** What the host holds, as far as this page knows. */
const held = new Map<string, { path: string | null; content: string }>();
let sending: Promise<void> | null = null;
/** The entry whose command is on its way to the host. */
let inFlight: string | null = null;
let lastFailure: string | null = null;

async function send(id: string, wish: Wish): Promise<void> {
  const known = held.get(id);
  if (wish === null) {
    await invoke('journal_remove', { id });
    held.delete(id);
  } else if (!known || known.content !== wish.content || known.path !== wish.path) {
    await invoke('journal_write', { id, path: wish.path, content: wish.content });
    held.set(id, wish);
  }
}

function pump(): Promise<void> {
  sending ??= (async () => {
    while (wishes.size > 0) {
      const [id, wish] = wishes.entries().next().value as [string, Wish];
      wishes.delete(id);
      inFlight = id;
      try {
        await send(id, wish);
        lastFailure = null;
      } catch (error) {
        // Shown once per cause; the next edit tries again.
        const message = errorText(error);
        if (message !== lastFailure) showToast(message);
        lastFailure = message;
      }
      inFlight = null;
    }
    sending = null;
  })();
  return sending;
}

/** Keeps the document's text (`path` null for an untitled one). */
export function journalWrite(id: string, path: string | null, content: string): void {
  wishes.set(id, { path, content });
  void pump();
}

/** Removes the document's entry; resolves once the host has done it (or there was none). */
export function journalRemove(id: string): Promise<void> {
  if (!held.has(id) && !wishes.has(id) && inFlight !== id) return sending ?? Promise.resolve();
  wishes.set(id, null);
  return pump();
}

/** Takes an entry found at start-up as this page's own. */
export function adoptJournalEntry(entry: JournalEntry): void {
  held.set(entry.id, { path: entry.path, content: entry.content });
}

/** The entries left by earlier runs, oldest first; none when the host cannot list them. */
export async function journalEntries(): Promise<JournalEntry[]> {
  try {
    const list = await invoke<JournalEntry[]>('journal_list');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

/** Resolves once everything asked of the journal so far has been sent. */
export function journalSettled(): Promise<void> {
  return sending ?? Promise.resolve();
}

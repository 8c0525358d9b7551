// At start-up (and when the page is loaded again after its web process
// died), the texts that the recovery journal kept for documents that were
// not saved are offered one by one. Restoring one puts its text in the editor
// as an unsaved document at its path, the file's own text being what it is
// unsaved against; an entry whose file already holds its text goes quietly.

import { invoke } from '../host/bridge';
import { journalEntries, journalRemove, type JournalEntry } from './journal';
import type { FileMeta } from './disk_file';
import { askRecovery } from '../ui/prompts';

async function fileNow(path: string | null): Promise<{ meta: FileMeta | null; missing: boolean }> {
  if (path === null) return { meta: null, missing: false };
  try {
    return { meta: await invoke<FileMeta>('read_file_meta', { path }), missing: false };
  } catch {
    return { meta: null, missing: true };
  }
}

/** Puts an entry's text in the editor as an unsaved document; true when it did. */
export type Restore = (entry: JournalEntry, file: FileMeta | null) => Promise<boolean>;

async function offer(entry: JournalEntry, restore: Restore): Promise<void> {
  const { meta, missing } = await fileNow(entry.path);
  if (meta !== null && meta.content === entry.content) {
    await journalRemove(entry.id);
    return;
  }
  const choice = await askRecovery({
    path: entry.path,
    savedAt: entry.saved_at,
    recovered: entry.content,
    current: meta?.content ?? null,
    missing,
  });
  if (choice === 'discard') await journalRemove(entry.id);
  // Taken back: the file may have changed while the question was open.
  if (choice === 'restore') await restore(entry, (await fileNow(entry.path)).meta);
}

/** Offers every kept text, oldest first; the user may leave some for later. */
export async function offerRecovery(restore: Restore): Promise<void> {
  for (const entry of await journalEntries()) {
    await offer(entry, restore).catch(() => undefined);
  }
}

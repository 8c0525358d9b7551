// Moves the document between disk and editor: open, save, save as, close,
// the unsaved-changes guard, autosave and the check for changes made by other
// programs. This module holds the page's only knowledge of what the open file
// looked like on disk.

import { dialog, invoke, shell, type FileFilter } from '../bridge';
import { documentState, setCurrentPath, setDirty } from './document_state';
import {
  differsFromBaseline,
  getEditorView,
  getMarkdownSnapshot,
  loadMarkdown,
  refreshBaseline,
} from './editor';
import { keepPicturesBeside } from './picture_store';
import { drainInput } from './input_drain';
import { askUnsavedChanges, confirmReload } from './prompts';
import { chooseSavePath, suggestedPath } from './save_target';
import { showToast } from './toast';

/** The answer of `read_file_meta`; the page uses only the text. */
interface FileMeta {
  content: string;
  modified: number;
}

const MARKDOWN_FILTERS: FileFilter[] = [{ name: 'Markdown', extensions: ['md', 'markdown'] }];
const OPEN_TITLE = 'Открыть файл';
const SAVE_TITLE = 'Сохранить файл';
const FILE_GONE = 'Файл удалён на диске';
const AUTOSAVE_DELAY_MS = 2000;

let queueTail: Promise<unknown> = Promise.resolve();
let autosaveTimer: ReturnType<typeof setTimeout> | null = null;
/**
 * Blocking prompts about the document that are open now. While any is, no
 * autosave starts or writes: the user is being asked what becomes of the
 * text, and the answer must still hold when it comes.
 */
let autosaveHolds = 0;
/** The open file's full text as last read from disk; null when no file is open. */
let lastKnownDiskContent: string | null = null;

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The last segment of a path after "/" or "\", or the whole path if that is empty. */
export function fileName(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? '';
  return last === '' ? path : last;
}

async function readDisk(path: string): Promise<string> {
  const meta = await invoke<FileMeta>('read_file_meta', { path });
  return meta.content;
}

/**
 * Runs operations one at a time in the order queued. A failure reaches the
 * caller but never holds up the operations queued after it.
 */
export function enqueueDocumentOperation<T>(operation: () => Promise<T>): Promise<T> {
  const run = queueTail.then(operation);
  queueTail = run.catch(() => undefined);
  return run;
}

/**
 * Raises the dirty flag at once when the editor already differs from the
 * baseline. The editor reports changes only 200 ms after the last one and
 * drops a pending report when its instance is replaced, so anything that is
 * about to throw the document away asks here first. It never clears the flag:
 * a vanished file keeps the document dirty although its text is unchanged.
 */
export function catchUpDirtyFlag(): void {
  if (!documentState.dirty && differsFromBaseline()) setDirty(true);
}

/** Opens a file, after the unsaved-changes guard; queued. */
export function openPath(path: string): Promise<void> {
  return enqueueDocumentOperation(async () => {
    cancelAutosave();
    if (!(await guardUnsaved())) return;
    try {
      const content = await readDisk(path);
      await loadMarkdown(content);
      setCurrentPath(path);
      // The new instance replaced whatever had the keyboard: typing goes into it.
      getEditorView()?.focus();
      lastKnownDiskContent = content;
    } catch (error) {
      showToast(errorText(error));
      throw error;
    }
  });
}

/** Lets the user pick a Markdown file and opens it. */
export async function openWithDialog(): Promise<void> {
  let path: string | null;
  try {
    path = await dialog.open({ title: OPEN_TITLE, filters: MARKDOWN_FILTERS, directory: false });
  } catch (error) {
    showToast(errorText(error));
    return;
  }
  if (!path) return;
  // A failed open has already been shown in the toast.
  await openPath(path).catch(() => undefined);
}

async function writeDocument(path: string): Promise<boolean> {
  // Pictures kept in memory become files beside the document first, so that
  // the text refers to files that are there.
  const picturesKept = await keepPicturesBeside(getEditorView(), path);
  // Without an instance (the editor is being replaced) there is nothing that
  // could be written; saving the empty text would wipe the file.
  const snapshot = getMarkdownSnapshot();
  if (!snapshot) return false;
  try {
    await invoke('save_file', { path, content: snapshot.full });
    // The baseline is what went to disk, not what the editor holds now: text
    // typed while the write was under way is still unsaved.
    refreshBaseline(snapshot.body);
    setCurrentPath(path);
    // A picture that is still only in memory keeps the document unsaved.
    if (!picturesKept) setDirty(true);
    if (differsFromBaseline()) {
      setDirty(true);
      scheduleAutosave();
    }
    lastKnownDiskContent = await readDisk(path);
    return true;
  } catch (error) {
    showToast(errorText(error));
    return false;
  }
}

/** The save dialog, starting at the document's own path or where it would go. */
async function askSavePath(): Promise<string | null> {
  try {
    return await chooseSavePath({ title: SAVE_TITLE, filters: MARKDOWN_FILTERS }, 'md', suggestedPath());
  } catch (error) {
    showToast(errorText(error));
    return null;
  }
}

/**
 * Saves under the current path, asking for one when untitled. True when
 * written and read back. What is saved includes every key typed before the
 * call, also when the call comes from a click that overtook them.
 */
export async function saveDocument(): Promise<boolean> {
  await drainInput();
  const path = documentState.currentPath ?? (await askSavePath());
  if (path === null) return false;
  return writeDocument(path);
}

/** Saves under a path the user picks; the previous file stays as it was. */
export async function saveDocumentAs(): Promise<boolean> {
  const path = await askSavePath();
  if (path === null) return false;
  return writeDocument(path);
}

/** Replaces the document with an empty untitled one, after the guard; queued. */
export function closeDocument(): Promise<boolean> {
  return enqueueDocumentOperation(async () => {
    cancelAutosave();
    if (!(await guardUnsaved())) return false;
    try {
      await loadMarkdown('');
    } catch (error) {
      showToast(errorText(error));
      return false;
    }
    setCurrentPath(null);
    lastKnownDiskContent = null;
    getEditorView()?.focus();
    return true;
  });
}

/** Asks a blocking question about the document with the autosave held until the answer. */
async function withAutosaveHeld<T>(ask: () => Promise<T>): Promise<T> {
  autosaveHolds += 1;
  cancelAutosave();
  try {
    return await ask();
  } finally {
    autosaveHolds -= 1;
  }
}

/** After a question left the text as it was: the held autosave waits its turn again. */
function resumeAutosave(): void {
  if (documentState.dirty) scheduleAutosave();
}

/**
 * True when the caller may replace the current document, decided only once
 * every key typed before the call has reached the editor. After "discard" no
 * autosave is pending (the next edit starts one); after "cancel" the autosave
 * starts its wait again.
 */
export async function guardUnsaved(): Promise<boolean> {
  await drainInput();
  catchUpDirtyFlag();
  if (!documentState.dirty) return true;
  const choice = await withAutosaveHeld(askUnsavedChanges);
  if (choice === 'save') return saveDocument();
  if (choice === 'cancel') resumeAutosave();
  return choice === 'discard';
}

/** Restarts the autosave wait; does nothing for an untitled document or under a prompt. */
export function scheduleAutosave(): void {
  if (documentState.currentPath === null) return;
  cancelAutosave();
  if (autosaveHolds > 0) return;
  autosaveTimer = setTimeout(() => {
    autosaveTimer = null;
    void autosave();
  }, AUTOSAVE_DELAY_MS);
}

/** Drops the pending autosave, if any. */
export function cancelAutosave(): void {
  if (autosaveTimer === null) return;
  clearTimeout(autosaveTimer);
  autosaveTimer = null;
}

// The host's system error texts end in "(os error N)"; 2 is "no such file".
function isMissingFile(error: unknown): boolean {
  return /\(os error 2\)$/.test(errorText(error));
}

/**
 * An autosave never overwrites a file that another program changed since the
 * page last read it: it writes only while the disk still holds the last-known
 * text, or the file is gone. Otherwise the document stays dirty and the
 * external-change check asks at the next focus gain.
 */
async function autosave(): Promise<void> {
  const path = documentState.currentPath;
  const known = lastKnownDiskContent;
  if (path === null || autosaveHolds > 0) return;
  if (known !== null) {
    try {
      if ((await readDisk(path)) !== known) return;
    } catch (error) {
      if (!isMissingFile(error)) return;
    }
    // Another document or another save took over while the disk was read,
    // or a prompt about the document opened meanwhile.
    if (documentState.currentPath !== path || lastKnownDiskContent !== known) return;
    if (autosaveHolds > 0) return;
  }
  await saveDocument();
}

/**
 * Compares the open file on disk with the last-known text and reloads it,
 * silently when the document is clean, after asking when it is dirty. A
 * result is dropped when the document moved on (another path, or another
 * read of the disk) while the check was waiting.
 */
export async function checkExternalChange(): Promise<void> {
  const path = documentState.currentPath;
  const known = lastKnownDiskContent;
  if (path === null || known === null) return;
  const unchanged = () => documentState.currentPath === path && lastKnownDiskContent === known;

  try {
    const content = await readDisk(path);
    if (!unchanged() || content === known) return;

    // Keys still on their way make the document dirty: a silent reload
    // would throw them away.
    await drainInput();
    if (!unchanged()) return;
    catchUpDirtyFlag();
    const asked = documentState.dirty;
    if (asked && !(await withAutosaveHeld(() => confirmReload(fileName(path))))) {
      resumeAutosave();
      return;
    }

    // The reload replaces the editor instance, so it waits for queued opens
    // and closes and then decides again on the state it finds.
    await enqueueDocumentOperation(async () => {
      catchUpDirtyFlag();
      if (!unchanged() || (!asked && documentState.dirty)) return;
      cancelAutosave();
      await loadMarkdown(content);
      refreshBaseline();
      setDirty(false);
      lastKnownDiskContent = content;
    });
  } catch {
    if (!unchanged()) return;
    showToast(FILE_GONE);
    setDirty(true);
  }
}

/** Hands a path to the desktop's default application; rejects with the host's text. */
export async function openExternally(path: string): Promise<void> {
  await shell.open(path);
}

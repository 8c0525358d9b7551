// Moves the document between disk and editor: open, save, save as, close,
// the unsaved-changes guard, autosave and the check for changes made by other
// programs. This module holds the page's only knowledge of what the open file
// looked like on disk.

import { dialog, invoke, shell, type FileFilter } from '../host/bridge';
import { documentState, setCurrentPath, setDirty } from './document_state';
import {
  differsFromBaseline,
  getEditorView,
  getMarkdownSnapshot,
  loadMarkdown,
  refreshBaseline,
  splitFrontMatter,
} from './editor';
import { drainInput } from '../host/input_drain';
import { adoptJournalEntry, journalRemove, journalSettled, type JournalEntry } from './journal';
import {
  beginDocument,
  currentDocument,
  expectedOf,
  stampOf,
  type DiskKnowledge,
  type FileMeta,
  type OpenDocument,
} from './open_document';
import { keepPicturesBeside } from './picture_store';
import { registerLayer } from '../ui/layers';
import { askUnsavedChanges, confirmHugeFile, confirmOpenExternally, confirmReload } from '../ui/prompts';
import { chooseSavePath, suggestedPath } from './save_target';
import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';

/** The answer of a save that names what it expected on disk. */
interface SaveAnswer {
  status: 'saved' | 'changed';
  stamp: { size: number; mtime_ns: string; hash: string } | null;
}

const MARKDOWN_FILTERS: FileFilter[] = [{ name: 'Markdown', extensions: ['md', 'markdown'] }];
const OPEN_TITLE = 'Открыть файл';
const SAVE_TITLE = 'Сохранить файл';
const FILE_GONE = 'Файл удалён на диске';
const AUTOSAVE_DELAY_MS = 2000;
/**
 * Files above this size are opened only after a question. Measured here: a
 * 1 MB note takes about 10 s to open and a 5 MB one close to a minute on a
 * busy machine, each key in it seconds.
 */
export const HUGE_FILE_BYTES = 10 * 1024 * 1024;
/** From this size on, reading a file shows that it is under way and Escape abandons it. */
const SLOW_READ_BYTES = 1024 * 1024;

let queueTail: Promise<unknown> = Promise.resolve();
/** Saves run one at a time, each with what the one before left on disk. */
let saveTail: Promise<unknown> = Promise.resolve();
/** An outside-change question is open: further changes wait for its answer. */
let askingAboutOutsideChange = false;
/** File types the user has agreed to open with the desktop's default application. */
const confirmedOutsideTypes = new Set<string>();
let autosaveTimer: ReturnType<typeof setTimeout> | null = null;
/**
 * Blocking prompts about the document that are open now. While any is, no
 * autosave starts or writes: the user is being asked what becomes of the
 * text, and the answer must still hold when it comes.
 */
let autosaveHolds = 0;

/** The last segment of a path after "/" or "\", or the whole path if that is empty. */
export function fileName(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? '';
  return last === '' ? path : last;
}

function readMeta(path: string): Promise<FileMeta> {
  return invoke<FileMeta>('read_file_meta', { path });
}

function knowledgeOf(meta: FileMeta): DiskKnowledge {
  return { content: meta.content, stamp: stampOf(meta) };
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

/** The file's size, or null when it cannot be told (the read then reports why). */
async function sizeOf(path: string): Promise<number | null> {
  try {
    const { size } = await invoke<{ size: number; is_dir: boolean }>('stat_path', { path });
    return typeof size === 'number' ? size : null;
  } catch {
    return null;
  }
}

/** Reads the file; a big one can be abandoned with Escape while it is read (null then). */
async function readAbandonable(path: string, size: number | null): Promise<FileMeta | null> {
  if (size === null || size < SLOW_READ_BYTES) return readMeta(path);
  let abandon!: () => void;
  const abandoned = new Promise<null>((resolve) => (abandon = () => resolve(null)));
  const removeLayer = registerLayer(abandon);
  showToast(`Открывается "${fileName(path)}"… Esc — отменить`);
  try {
    return await Promise.race([readMeta(path), abandoned]);
  } finally {
    removeLayer();
  }
}

/** Opens a file, after the unsaved-changes guard; queued. A huge file is asked about first. */
export function openPath(path: string): Promise<void> {
  return enqueueDocumentOperation(async () => {
    cancelAutosave();
    const size = await sizeOf(path);
    if (size !== null && size > HUGE_FILE_BYTES && !(await confirmHugeFile(fileName(path), size))) return;
    if (!(await guardUnsaved())) return;
    const leaving = currentDocument();
    try {
      const meta = await readAbandonable(path, size);
      if (meta === null) {
        resumeAutosave();
        return;
      }
      // From here on, whatever is still under way for the previous document
      // (a save, a question) finds another one and records nothing.
      const doc = beginDocument(null);
      await loadMarkdown(meta.content);
      doc.disk = knowledgeOf(meta);
      setCurrentPath(path);
      // The new instance replaced whatever had the keyboard: typing goes into it.
      getEditorView()?.focus();
    } catch (error) {
      showToast(errorText(error));
      throw error;
    }
    void journalRemove(leaving.id);
  });
}

/**
 * Puts a text kept by the recovery journal in the editor, after the
 * unsaved-changes guard; queued. The document is unsaved at the entry's path
 * (against the file's text now, `file` being null when there is none), keeps
 * the entry as its own, and is autosaved like any edit.
 */
export function openRecovered(entry: JournalEntry, file: FileMeta | null): Promise<boolean> {
  return enqueueDocumentOperation(async () => {
    cancelAutosave();
    if (!(await guardUnsaved())) return false;
    const leaving = currentDocument();
    const doc = beginDocument(null, entry.id);
    try {
      await loadMarkdown(entry.content);
    } catch (error) {
      showToast(errorText(error));
      return false;
    }
    doc.disk = file === null ? null : knowledgeOf(file);
    adoptJournalEntry(entry);
    refreshBaseline(file === null ? '' : splitFrontMatter(file.content).body);
    setCurrentPath(entry.path);
    setDirty(true);
    scheduleAutosave();
    if (leaving.id !== entry.id) void journalRemove(leaving.id);
    return true;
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

function underSaveLock<T>(work: () => Promise<T>): Promise<T> {
  const run = saveTail.then(work);
  saveTail = run.catch(() => undefined);
  return run;
}

/** Shows a failed save; an autosave shows each cause once, while it lasts. */
function reportSaveFailure(doc: OpenDocument, error: unknown, auto: boolean): void {
  const message = errorText(error);
  if (!auto || message !== doc.lastAutosaveFailure) showToast(message);
  doc.lastAutosaveFailure = message;
}

/**
 * Writes the document to `path`, telling the host what the page last knew of
 * the file there: the host refuses (and reports "changed") when the file is
 * no longer that one, and the page then asks as for any outside change. A
 * save's answer is recorded only for the document it was made for.
 */
function writeDocument(path: string, auto: boolean): Promise<boolean> {
  const doc = currentDocument();
  return underSaveLock(async () => {
    if (currentDocument() !== doc) return false;
    // Pictures kept in memory become files beside the document first, so that
    // the text refers to files that are there.
    const picturesKept = await keepPicturesBeside(getEditorView(), path);
    if (auto && autosaveHolds > 0) return false;
    // Without an instance (the editor is being replaced) there is nothing that
    // could be written; saving the empty text would wipe the file.
    const snapshot = currentDocument() === doc ? getMarkdownSnapshot() : null;
    if (!snapshot) return false;
    // Over its own file the save expects what the page last saw there; a new
    // path was confirmed by the user in the save dialog.
    const own = path === documentState.currentPath && doc.disk !== null;
    const expected = own ? expectedOf(doc.disk!.stamp) : null;
    let answer: SaveAnswer;
    try {
      answer = await invoke<SaveAnswer>('save_file', { path, content: snapshot.full, expected });
    } catch (error) {
      reportSaveFailure(doc, error, auto);
      return false;
    }
    if (currentDocument() !== doc) return answer.status === 'saved';
    if (answer.status === 'changed') {
      // Another program's text is on disk: nothing of it becomes this
      // document's baseline, and the document stays unsaved.
      setDirty(true);
      void outsideChange(doc, path);
      return false;
    }
    // The baseline is what went to disk, not what the editor holds now: text
    // typed while the write was under way is still unsaved.
    refreshBaseline(snapshot.body);
    doc.disk = { content: snapshot.full, stamp: answer.stamp };
    doc.lastAutosaveFailure = null;
    setCurrentPath(path);
    // A picture that is still only in memory keeps the document unsaved.
    if (!picturesKept) setDirty(true);
    if (differsFromBaseline()) {
      setDirty(true);
      scheduleAutosave();
    }
    if (!documentState.dirty) void journalRemove(doc.id);
    return true;
  });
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
  return save(false);
}

async function save(auto: boolean): Promise<boolean> {
  await drainInput();
  // A prompt about the document opened meanwhile: its answer decides.
  if (auto && autosaveHolds > 0) return false;
  const path = documentState.currentPath ?? (await askSavePath());
  if (path === null) return false;
  return writeDocument(path, auto);
}

/** Saves under a path the user picks; the previous file stays as it was. */
export async function saveDocumentAs(): Promise<boolean> {
  const path = await askSavePath();
  if (path === null) return false;
  return writeDocument(path, false);
}

/** Replaces the document with an empty untitled one, after the guard; queued. */
export function closeDocument(): Promise<boolean> {
  return enqueueDocumentOperation(async () => {
    cancelAutosave();
    if (!(await guardUnsaved())) return false;
    const leaving = currentDocument();
    beginDocument(null);
    try {
      await loadMarkdown('');
    } catch (error) {
      showToast(errorText(error));
      return false;
    }
    setCurrentPath(null);
    getEditorView()?.focus();
    void journalRemove(leaving.id);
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
  const doc = currentDocument();
  const choice = await withAutosaveHeld(askUnsavedChanges);
  let allowed = false;
  if (choice === 'save') {
    allowed = await saveDocument();
  } else if (choice === 'discard') {
    // The user threw the text away: the journal keeps nothing of it.
    doc.discarded = true;
    void journalRemove(doc.id);
    allowed = true;
  } else {
    resumeAutosave();
  }
  // Whatever comes next (often the end of the page) finds the journal done.
  if (allowed) await journalSettled();
  return allowed;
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

/**
 * An autosave never overwrites a file that another program changed since the
 * page last read or wrote it: the host refuses such a save, and the page asks
 * as for any outside change.
 */
async function autosave(): Promise<void> {
  if (documentState.currentPath === null || autosaveHolds > 0) return;
  await save(true);
}

/** True while the document, its path and what the page knows of its file are as they were. */
function stillAbout(doc: OpenDocument, path: string, known: DiskKnowledge | null): boolean {
  return currentDocument() === doc && documentState.currentPath === path && doc.disk === known;
}

function fileGone(doc: OpenDocument, path: string, known: DiskKnowledge | null): void {
  if (!stillAbout(doc, path, known)) return;
  showToast(FILE_GONE);
  setDirty(true);
}

/** A save found another program's text on disk: read it and ask. */
async function outsideChange(doc: OpenDocument, path: string): Promise<void> {
  const known = doc.disk;
  let meta: FileMeta;
  try {
    meta = await readMeta(path);
  } catch {
    fileGone(doc, path, known);
    return;
  }
  await decideOutsideChange(doc, path, known, meta);
}

/**
 * The file on disk is not what the page last knew. The same text under a new
 * stamp (the file was only touched) is taken in silently; other text reloads
 * a clean document and is asked about for a dirty one. "Keep current" makes
 * the document unsaved against the new text on disk: the autosave writes it,
 * and a later change asks again.
 */
async function decideOutsideChange(
  doc: OpenDocument,
  path: string,
  known: DiskKnowledge | null,
  meta: FileMeta,
): Promise<void> {
  if (!stillAbout(doc, path, known)) return;
  const found = knowledgeOf(meta);
  if (known !== null && meta.content === known.content) {
    doc.disk = found;
    if (documentState.dirty) scheduleAutosave();
    return;
  }
  // One question at a time; the open one answers for this change too, and
  // the next look at the file asks again if it is still different.
  if (askingAboutOutsideChange) return;
  askingAboutOutsideChange = true;
  let asked: boolean;
  let reload = true;
  try {
    // Keys still on their way make the document dirty: a silent reload
    // would throw them away.
    await drainInput();
    if (!stillAbout(doc, path, known)) return;
    catchUpDirtyFlag();
    asked = documentState.dirty;
    if (asked) reload = await withAutosaveHeld(() => confirmReload(fileName(path)));
  } finally {
    askingAboutOutsideChange = false;
  }
  if (!stillAbout(doc, path, known)) {
    // Answered for a state that has moved on; the autosave held meanwhile goes on.
    resumeAutosave();
    return;
  }
  if (!reload) {
    doc.disk = found;
    setDirty(true);
    resumeAutosave();
    return;
  }

  // The reload replaces the editor instance, so it waits for queued opens
  // and closes and then decides again on the state it finds.
  await enqueueDocumentOperation(async () => {
    catchUpDirtyFlag();
    if (!stillAbout(doc, path, known) || (!asked && documentState.dirty)) return;
    cancelAutosave();
    await loadMarkdown(meta.content);
    refreshBaseline();
    doc.disk = found;
    setDirty(false);
    void journalRemove(doc.id);
  });
}

/**
 * Compares the open file on disk with what the page last knew of it and
 * reloads it, silently when the document is clean, after asking when it is
 * dirty. A result is dropped when the document moved on (another document,
 * another path, or another read or write of the file) while the check was
 * waiting.
 */
export async function checkExternalChange(): Promise<void> {
  const doc = currentDocument();
  const path = documentState.currentPath;
  const known = doc.disk;
  if (path === null || known === null) return;
  let meta: FileMeta;
  try {
    meta = await readMeta(path);
  } catch {
    // A rename or move from the sidebar may be on its way back to the page:
    // a second look tells a file that is gone from one that moved on.
    try {
      meta = await readMeta(path);
    } catch {
      fileGone(doc, path, known);
      return;
    }
  }
  try {
    await decideOutsideChange(doc, path, known, meta);
  } catch {
    fileGone(doc, path, known);
  }
}

/** The part of a file name that tells its type: its extension in lower case, or "" without one. */
function fileType(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot).toLowerCase() : '';
}

/**
 * Hands a path to the desktop's default application, the first time per
 * file type after the user agreed; rejects with the host's text.
 */
export async function openExternally(path: string): Promise<void> {
  const type = fileType(path);
  if (!confirmedOutsideTypes.has(type)) {
    if (!(await confirmOpenExternally(fileName(path)))) return;
    confirmedOutsideTypes.add(type);
  }
  await shell.open(path);
}

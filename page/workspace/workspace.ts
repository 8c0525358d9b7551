// The open documents (one today) and the active one, which the commands act
// on. Opening, recovering and closing replace the active document, one such
// operation at a time and only after the unsaved-changes guard; whatever is
// still under way for the document let go of finds it closed and records
// nothing.

import type { Plugin } from '@milkdown/kit/prose/state';
import { dialog, invoke, shell } from '../host/bridge';
import { fileName, knowledgeOf, readMeta, type FileMeta } from '../document/disk_file';
import { adoptJournalEntry, journalRemove, type JournalEntry } from '../document/journal';
import { registerLayer } from '../ui/layers';
import { MARKDOWN_FILTERS, OpenDocument, type DocumentContext } from '../document/open_document';
import { confirmHugeFile, confirmOpenExternally } from '../ui/prompts';
import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';

const OPEN_TITLE = 'Открыть файл';
/**
 * Files above this size are opened only after a question. Measured here: a
 * 1 MB note takes about 10 s to open and a 5 MB one close to a minute on a
 * busy machine, each key in it seconds.
 */
export const HUGE_FILE_BYTES = 10 * 1024 * 1024;
/** From this size on, reading a file shows that it is under way and Escape abandons it. */
const SLOW_READ_BYTES = 1024 * 1024;

/** What the page shows of a document: its path and whether it has changes that are not on disk. */
export interface DocumentState {
  /** Path of the document as opened or saved, in normal form; null while untitled. */
  currentPath: string | null;
  /** Changes not on disk, or the file vanished from disk. */
  dirty: boolean;
}

/** A copy of the document's state as the page shows it. */
export function stateOf(doc: OpenDocument): DocumentState {
  return { currentPath: doc.path, dirty: doc.dirty };
}

/** What the workspace tells of its documents. */
export type WorkspaceEvent = 'opened' | 'closed' | 'state' | 'text';
export type DocumentListener = (doc: OpenDocument) => void;

export interface OpenOptions {
  /** Run once the document's editor is built, before anything is painted (caret and scroll after open). */
  place?: (doc: OpenDocument) => void;
}

/** What the page hands the workspace at start. */
export interface WorkspaceSetup {
  /** The element the documents' editors are built in. */
  root: HTMLElement;
  /** Extra ProseMirror plugins for every editor instance. */
  plugins?: () => Plugin[];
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

/** The part of a file name that tells its type: its extension in lower case, or "" without one. */
function fileType(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot).toLowerCase() : '';
}

export class Workspace {
  private setup: WorkspaceSetup | null = null;
  private queueTail: Promise<unknown> = Promise.resolve();
  /** Saves run one at a time, each with what the one before left on disk. */
  private saveTail: Promise<unknown> = Promise.resolve();
  private readonly listeners = new Map<WorkspaceEvent, DocumentListener[]>();
  private readonly context: DocumentContext = {
    root: () => this.setup?.root ?? null,
    plugins: () => this.setup?.plugins?.() ?? [],
    enqueue: (operation) => this.enqueue(operation),
    underSaveLock: (work) => {
      const run = this.saveTail.then(work);
      this.saveTail = run.catch(() => undefined);
      return run;
    },
    onState: (doc) => {
      if (doc === this.current) this.emit('state', doc);
    },
    onText: (doc) => {
      if (doc === this.current) this.emit('text', doc);
    },
    onReloaded: (doc) => this.emit('opened', doc),
  };
  private current: OpenDocument | null = null;
  /** File types the user has agreed to open with the desktop's default application. */
  private readonly confirmedOutsideTypes = new Set<string>();

  /** Start-up: where the editors are built and what they are given. */
  configure(setup: WorkspaceSetup): void {
    this.setup = setup;
  }

  /** The document the commands act on; an empty untitled one before anything is opened. */
  get active(): OpenDocument {
    this.current ??= new OpenDocument(this.context);
    return this.current;
  }

  /** The open documents. */
  get documents(): readonly OpenDocument[] {
    return [this.active];
  }

  /** Tells `listener` of every `event` until the returned function is called. */
  on(event: WorkspaceEvent, listener: DocumentListener): () => void {
    const list = this.listeners.get(event) ?? [];
    list.push(listener);
    this.listeners.set(event, list);
    return () => {
      const at = list.indexOf(listener);
      if (at >= 0) list.splice(at, 1);
    };
  }

  private emit(event: WorkspaceEvent, doc: OpenDocument): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(doc);
  }

  /**
   * Runs operations one at a time in the order queued. A failure reaches the
   * caller but never holds up the operations queued after it.
   */
  enqueue<T>(operation: () => Promise<T>): Promise<T> {
    const run = this.queueTail.then(operation);
    this.queueTail = run.catch(() => undefined);
    return run;
  }

  /**
   * A new document with `text` takes the active one's place. From the start
   * whatever is still under way for the one let go of (a save, a question)
   * finds it closed and records nothing; its editor instance leaves the root
   * for the new one's. The page goes on showing the path and flag of the one
   * let go of until the new one is built.
   */
  private async replaceActive(
    text: string,
    id?: string,
  ): Promise<{ doc: OpenDocument; leaving: OpenDocument }> {
    const leaving = this.active;
    leaving.retire();
    const doc = new OpenDocument(this.context, id);
    this.emit('closed', leaving);
    try {
      await leaving.editor.destroy();
      await doc.load(text);
    } finally {
      this.current = doc;
    }
    return { doc, leaving };
  }

  /** The document's editor is built: caret and scroll may be placed before anything is painted. */
  private opened(doc: OpenDocument, options?: OpenOptions): void {
    options?.place?.(doc);
    this.emit('opened', doc);
  }

  /** True when the active document may be replaced (see `OpenDocument.guardUnsaved`). */
  guardUnsaved(): Promise<boolean> {
    return this.active.guardUnsaved();
  }

  /** Opens a file, after the unsaved-changes guard; queued. A huge file is asked about first. */
  open(path: string, options?: OpenOptions): Promise<void> {
    return this.enqueue(async () => {
      this.active.cancelAutosave();
      const size = await sizeOf(path);
      if (size !== null && size > HUGE_FILE_BYTES && !(await confirmHugeFile(fileName(path), size))) return;
      if (!(await this.guardUnsaved())) return;
      const leaving = this.active;
      try {
        const meta = await readAbandonable(path, size);
        if (meta === null) {
          leaving.resumeAutosave();
          return;
        }
        const { doc } = await this.replaceActive(meta.content);
        doc.disk = knowledgeOf(meta);
        doc.setPath(path);
        // The new instance replaced whatever had the keyboard: typing goes into it.
        doc.view?.focus();
        this.opened(doc, options);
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
  openRecovered(entry: JournalEntry, file: FileMeta | null): Promise<boolean> {
    return this.enqueue(async () => {
      this.active.cancelAutosave();
      if (!(await this.guardUnsaved())) return false;
      let replaced: { doc: OpenDocument; leaving: OpenDocument };
      try {
        replaced = await this.replaceActive(entry.content, entry.id);
      } catch (error) {
        showToast(errorText(error));
        return false;
      }
      const { doc, leaving } = replaced;
      adoptJournalEntry(entry);
      doc.adoptRecovered(entry.path, file);
      this.opened(doc);
      if (leaving.id !== entry.id) void journalRemove(leaving.id);
      return true;
    });
  }

  /** Lets the user pick a Markdown file and opens it. */
  async openWithDialog(): Promise<void> {
    let path: string | null;
    try {
      path = await dialog.open({ title: OPEN_TITLE, filters: MARKDOWN_FILTERS, directory: false });
    } catch (error) {
      showToast(errorText(error));
      return;
    }
    if (!path) return;
    // A failed open has already been shown in the toast.
    await this.open(path).catch(() => undefined);
  }

  /** Replaces the active document with an empty untitled one, after the guard; queued. */
  close(): Promise<boolean> {
    return this.enqueue(async () => {
      this.active.cancelAutosave();
      if (!(await this.guardUnsaved())) return false;
      let replaced: { doc: OpenDocument; leaving: OpenDocument };
      try {
        replaced = await this.replaceActive('');
      } catch (error) {
        showToast(errorText(error));
        return false;
      }
      const { doc, leaving } = replaced;
      doc.setPath(null);
      doc.view?.focus();
      this.opened(doc);
      void journalRemove(leaving.id);
      return true;
    });
  }

  /** Builds the active document's empty editor when nothing was opened; queued. */
  ensureEditor(): Promise<void> {
    return this.enqueue(async () => {
      const doc = this.active;
      if (doc.view !== null) return;
      await doc.editor.ensure();
      this.opened(doc);
    });
  }

  /**
   * Hands a path to the desktop's default application, the first time per
   * file type after the user agreed; rejects with the host's text.
   */
  async openExternally(path: string): Promise<void> {
    const type = fileType(path);
    if (!this.confirmedOutsideTypes.has(type)) {
      if (!(await confirmOpenExternally(fileName(path)))) return;
      this.confirmedOutsideTypes.add(type);
    }
    await shell.open(path);
  }
}

/** The page's one workspace. */
export const workspace = new Workspace();

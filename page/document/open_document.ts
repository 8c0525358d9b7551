// One open document: its editor, its path and dirty flag, and its side on
// disk (saves one at a time, the autosave, what its file looked like when the
// page last read or wrote it, the questions about changes made by other
// programs, and its entry in the recovery journal). Every answer that arrives
// for a document the workspace has let go of records nothing.

import type { Plugin } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { invoke, type FileFilter } from '../host/bridge';
import {
  expectedOf,
  fileName,
  knowledgeOf,
  readMeta,
  type DiskKnowledge,
  type FileMeta,
  type SaveAnswer,
} from './disk_file';
import { DocumentEditor } from './editor';
import { splitFrontMatter } from './front_matter';
import { drainInput } from '../host/input_drain';
import { JournalFeed } from './journal_feed';
import { journalRemove, journalSettled } from './journal';
import { normalizePath, pathBelow } from '../util/paths';
import { picturesAwaitingWrite } from './pictures';
import { keepPicturesBeside } from './picture_store';
import { askUnsavedChanges, confirmReload } from '../ui/prompts';
import { chooseSavePath, suggestedPath } from './save_target';
import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';

export type { DiskKnowledge, DiskStamp, FileMeta } from './disk_file';
export { expectedOf, stampOf } from './disk_file';

export const MARKDOWN_FILTERS: FileFilter[] = [{ name: 'Markdown', extensions: ['md', 'markdown'] }];
const SAVE_TITLE = 'Сохранить файл';
const FILE_GONE = 'Файл удалён на диске';
const AUTOSAVE_DELAY_MS = 2000;

/** What a document is given by the workspace that holds it. */
export interface DocumentContext {
  /** The element its editor is built in; null before the page set it up. */
  root: () => HTMLElement | null;
  /** Extra ProseMirror plugins for every instance of its editor. */
  plugins?: () => Plugin[];
  /** The one queue of operations that replace a document's text (opens, closes, reloads). */
  enqueue<T>(operation: () => Promise<T>): Promise<T>;
  /** Runs saves one at a time, each with what the one before left on disk. */
  underSaveLock<T>(work: () => Promise<T>): Promise<T>;
  /** The document's path or dirty flag changed. */
  onState(doc: OpenDocument): void;
  /** The document's text changed (any transaction that changed it). */
  onText(doc: OpenDocument): void;
  /** The document's editor was built again from the file (a reload after an outside change). */
  onReloaded(doc: OpenDocument): void;
}

function newId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
}

export class OpenDocument {
  /** Names the document's entry in the recovery journal. */
  readonly id: string;
  readonly editor: DocumentEditor;
  /** The file as last read or written; null while there is none (untitled). Replaced, never changed. */
  disk: DiskKnowledge | null = null;
  /** The last autosave failure shown, so that each cause is shown once. */
  lastAutosaveFailure: string | null = null;
  /** Set when the user discarded the text: the journal keeps nothing of it until the next edit. */
  discarded = false;
  /** Set once the workspace let go of the document: nothing that arrives for it is recorded. */
  closed = false;

  private currentPath: string | null = null;
  private changed = false;
  private readonly journal: JournalFeed;
  private journalAttached = false;
  private autosaveTimer: ReturnType<typeof setTimeout> | null = null;
  /**
   * Blocking prompts about the document that are open now. While any is, no
   * autosave starts or writes: the user is being asked what becomes of the
   * text, and the answer must still hold when it comes.
   */
  private autosaveHolds = 0;
  /** An outside-change question is open: further changes wait for its answer. */
  private askingAboutOutsideChange = false;

  constructor(
    private readonly context: DocumentContext,
    id: string = newId(),
  ) {
    this.id = id;
    this.editor = new DocumentEditor(() => this.shownIn(), {
      onReport: (changed) => this.report(changed),
      onChange: () => context.onText(this),
      plugins: context.plugins,
    });
    this.journal = new JournalFeed(this);
  }

  /** The element the editor is built in; the journal follows the typing there from the first build on. */
  private shownIn(): HTMLElement | null {
    const root = this.context.root();
    if (root && !this.journalAttached && !this.closed) {
      this.journal.attach(root);
      this.journalAttached = true;
    }
    return root;
  }

  /** The editor's ProseMirror view, or null while its instance is being built or replaced. */
  get view(): EditorView | null {
    return this.editor.view;
  }

  /** Path of the document as opened or saved, absolute and in normal form; null while untitled. */
  get path(): string | null {
    return this.currentPath;
  }

  /** Changes not on disk, or the file vanished from disk. */
  get dirty(): boolean {
    return this.changed;
  }

  /** Adopts a path (or none) in normal form and clears the dirty flag; always tells. */
  setPath(path: string | null): void {
    this.currentPath = path === null ? null : normalizePath(path);
    this.changed = false;
    this.context.onState(this);
  }

  /** Changes the dirty flag; tells only when it actually changes. */
  setDirty(dirty: boolean): void {
    if (this.changed === dirty) return;
    this.changed = dirty;
    this.context.onState(this);
  }

  /** Builds the editor with `text`; its baseline is that text. */
  load(text: string): Promise<void> {
    return this.editor.load(text);
  }

  /** The workspace lets go of the document: its timers stop and late answers record nothing. */
  retire(): void {
    this.closed = true;
    this.cancelAutosave();
    this.journal.detach();
  }

  /** The editor's report after a pause: the flag first, then the autosave, then the journal. */
  private report(changed: boolean): void {
    if (this.closed) return;
    // A picture that is only in memory keeps a titled document unsaved.
    const dirty = changed || picturesAwaitingWrite(this.view, this.currentPath);
    this.setDirty(dirty);
    if (dirty) this.scheduleAutosave();
    else this.cancelAutosave();
    // Every pause of the editor keeps unsaved text in the recovery journal.
    this.journal.record();
  }

  /** Records the text in the recovery journal now (or drops the entry when it is saved). */
  recordInJournal(): void {
    this.journal.record();
  }

  /** Resolves once every key typed before the call has reached the editor. */
  drainInput(): Promise<void> {
    return drainInput();
  }

  /**
   * Raises the dirty flag at once when the editor already differs from the
   * baseline. The editor reports changes only 200 ms after the last one and
   * drops a pending report when its instance is replaced, so anything that is
   * about to throw the document away asks here first. It never clears the flag:
   * a vanished file keeps the document dirty although its text is unchanged.
   */
  catchUpDirtyFlag(): void {
    if (!this.changed && this.editor.differsFromBaseline()) this.setDirty(true);
  }

  /** Shows a failed save; an autosave shows each cause once, while it lasts. */
  private reportSaveFailure(error: unknown, auto: boolean): void {
    const message = errorText(error);
    if (!auto || message !== this.lastAutosaveFailure) showToast(message);
    this.lastAutosaveFailure = message;
  }

  /**
   * Writes the document to `path`, telling the host what the page last knew of
   * the file there: the host refuses (and reports "changed") when the file is
   * no longer that one, and the page then asks as for any outside change. A
   * save's answer is recorded only while the workspace holds the document.
   */
  private write(path: string, auto: boolean): Promise<boolean> {
    return this.context.underSaveLock(async () => {
      if (this.closed) return false;
      // Pictures kept in memory become files beside the document first, so that
      // the text refers to files that are there.
      const picturesKept = await keepPicturesBeside(this.view, path);
      if (auto && this.autosaveHolds > 0) return false;
      // Without an instance (the editor is being replaced) there is nothing that
      // could be written; saving the empty text would wipe the file.
      const snapshot = this.closed ? null : this.editor.snapshot();
      if (!snapshot) return false;
      // Over its own file the save expects what the page last saw there; a new
      // path was confirmed by the user in the save dialog.
      const own = path === this.currentPath && this.disk !== null;
      const expected = own ? expectedOf(this.disk!.stamp) : null;
      let answer: SaveAnswer;
      try {
        answer = await invoke<SaveAnswer>('save_file', { path, content: snapshot.full, expected });
      } catch (error) {
        this.reportSaveFailure(error, auto);
        return false;
      }
      if (this.closed) return answer.status === 'saved';
      if (answer.status === 'changed') {
        // Another program's text is on disk: nothing of it becomes this
        // document's baseline, and the document stays unsaved.
        this.setDirty(true);
        void this.outsideChange(path);
        return false;
      }
      // The baseline is what went to disk, not what the editor holds now: text
      // typed while the write was under way is still unsaved.
      this.editor.refreshBaseline(snapshot.body);
      this.disk = { content: snapshot.full, stamp: answer.stamp };
      this.lastAutosaveFailure = null;
      this.setPath(path);
      // A picture that is still only in memory keeps the document unsaved.
      if (!picturesKept) this.setDirty(true);
      if (this.editor.differsFromBaseline()) {
        this.setDirty(true);
        this.scheduleAutosave();
      }
      if (!this.changed) void journalRemove(this.id);
      return true;
    });
  }

  /** The save dialog, starting at the document's own path or where it would go. */
  private async askSavePath(): Promise<string | null> {
    try {
      return await chooseSavePath(
        { title: SAVE_TITLE, filters: MARKDOWN_FILTERS },
        'md',
        suggestedPath(this.currentPath),
      );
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
  save(): Promise<boolean> {
    return this.saveNow(false);
  }

  private async saveNow(auto: boolean): Promise<boolean> {
    await this.drainInput();
    // A prompt about the document opened meanwhile: its answer decides.
    if (auto && this.autosaveHolds > 0) return false;
    const path = this.currentPath ?? (await this.askSavePath());
    if (path === null) return false;
    return this.write(path, auto);
  }

  /** Saves under a path the user picks; the previous file stays as it was. */
  async saveAs(): Promise<boolean> {
    const path = await this.askSavePath();
    if (path === null) return false;
    return this.write(path, false);
  }

  /** Asks a blocking question about the document with the autosave held until the answer. */
  async withAutosaveHeld<T>(ask: () => Promise<T>): Promise<T> {
    this.autosaveHolds += 1;
    this.cancelAutosave();
    try {
      return await ask();
    } finally {
      this.autosaveHolds -= 1;
    }
  }

  /** After a question left the text as it was: the held autosave waits its turn again. */
  resumeAutosave(): void {
    if (this.changed) this.scheduleAutosave();
  }

  /**
   * True when the caller may let go of the document, decided only once every
   * key typed before the call has reached the editor. After "discard" no
   * autosave is pending (the next edit starts one); after "cancel" the autosave
   * starts its wait again.
   */
  async guardUnsaved(): Promise<boolean> {
    await this.drainInput();
    this.catchUpDirtyFlag();
    if (!this.changed) return true;
    const choice = await this.withAutosaveHeld(askUnsavedChanges);
    let allowed = false;
    if (choice === 'save') {
      allowed = await this.save();
    } else if (choice === 'discard') {
      // The user threw the text away: the journal keeps nothing of it.
      this.discarded = true;
      void journalRemove(this.id);
      allowed = true;
    } else {
      this.resumeAutosave();
    }
    // Whatever comes next (often the end of the page) finds the journal done.
    if (allowed) await journalSettled();
    return allowed;
  }

  /** Restarts the autosave wait; does nothing for an untitled document or under a prompt. */
  scheduleAutosave(): void {
    if (this.currentPath === null || this.closed) return;
    this.cancelAutosave();
    if (this.autosaveHolds > 0) return;
    this.autosaveTimer = setTimeout(() => {
      this.autosaveTimer = null;
      void this.autosave();
    }, AUTOSAVE_DELAY_MS);
  }

  /** Drops the pending autosave, if any. */
  cancelAutosave(): void {
    if (this.autosaveTimer === null) return;
    clearTimeout(this.autosaveTimer);
    this.autosaveTimer = null;
  }

  /**
   * An autosave never overwrites a file that another program changed since the
   * page last read or wrote it: the host refuses such a save, and the page asks
   * as for any outside change.
   */
  private async autosave(): Promise<void> {
    if (this.currentPath === null || this.autosaveHolds > 0) return;
    await this.saveNow(true);
  }

  /** True while the document, its path and what the page knows of its file are as they were. */
  private stillAbout(path: string, known: DiskKnowledge | null): boolean {
    return !this.closed && this.currentPath === path && this.disk === known;
  }

  private fileGone(path: string, known: DiskKnowledge | null): void {
    if (!this.stillAbout(path, known)) return;
    showToast(FILE_GONE);
    this.setDirty(true);
  }

  /** A save found another program's text on disk: read it and ask. */
  private async outsideChange(path: string): Promise<void> {
    const known = this.disk;
    let meta: FileMeta;
    try {
      meta = await readMeta(path);
    } catch {
      this.fileGone(path, known);
      return;
    }
    await this.decideOutsideChange(path, known, meta);
  }

  /**
   * The file on disk is not what the page last knew. The same text under a new
   * stamp (the file was only touched) is taken in silently; other text reloads
   * a clean document and is asked about for a dirty one. "Keep current" makes
   * the document unsaved against the new text on disk: the autosave writes it,
   * and a later change asks again.
   */
  private async decideOutsideChange(
    path: string,
    known: DiskKnowledge | null,
    meta: FileMeta,
  ): Promise<void> {
    if (!this.stillAbout(path, known)) return;
    const found = knowledgeOf(meta);
    if (known !== null && meta.content === known.content) {
      this.disk = found;
      if (this.changed) this.scheduleAutosave();
      return;
    }
    // One question at a time; the open one answers for this change too, and
    // the next look at the file asks again if it is still different.
    if (this.askingAboutOutsideChange) return;
    this.askingAboutOutsideChange = true;
    let asked: boolean;
    let reload = true;
    try {
      // Keys still on their way make the document dirty: a silent reload
      // would throw them away.
      await this.drainInput();
      if (!this.stillAbout(path, known)) return;
      this.catchUpDirtyFlag();
      asked = this.changed;
      if (asked) reload = await this.withAutosaveHeld(() => confirmReload(fileName(path)));
    } finally {
      this.askingAboutOutsideChange = false;
    }
    if (!this.stillAbout(path, known)) {
      // Answered for a state that has moved on; the autosave held meanwhile goes on.
      this.resumeAutosave();
      return;
    }
    if (!reload) {
      this.disk = found;
      this.setDirty(true);
      this.resumeAutosave();
      return;
    }

    // The reload replaces the editor instance, so it waits for queued opens
    // and closes and then decides again on the state it finds.
    await this.context.enqueue(async () => {
      this.catchUpDirtyFlag();
      if (!this.stillAbout(path, known) || (!asked && this.changed)) return;
      this.cancelAutosave();
      await this.editor.load(meta.content);
      this.editor.refreshBaseline();
      this.disk = found;
      this.setDirty(false);
      this.context.onReloaded(this);
      void journalRemove(this.id);
    });
  }

  /**
   * Compares the file on disk with what the page last knew of it and reloads
   * it, silently when the document is clean, after asking when it is dirty. A
   * result is dropped when the document moved on (let go of, another path, or
   * another read or write of the file) while the check was waiting.
   */
  async checkExternalChange(): Promise<void> {
    const path = this.currentPath;
    const known = this.disk;
    if (path === null || known === null || this.closed) return;
    let meta: FileMeta;
    try {
      meta = await readMeta(path);
    } catch {
      // A rename or move from the sidebar may be on its way back to the page:
      // a second look tells a file that is gone from one that moved on.
      try {
        meta = await readMeta(path);
      } catch {
        this.fileGone(path, known);
        return;
      }
    }
    try {
      await this.decideOutsideChange(path, known, meta);
    } catch {
      this.fileGone(path, known);
    }
  }

  /**
   * The item at `from` (the document's file or a folder holding it) now lives
   * at `to`: the document follows it, its changes kept. False when the
   * document is not below `from`.
   */
  followMove(from: string, to: string): boolean {
    const current = this.currentPath;
    const rest = current === null ? null : pathBelow(current, from);
    if (rest === null) return false;
    const dirty = this.changed;
    this.setPath(to + rest);
    if (dirty) this.setDirty(true);
    return true;
  }

  /**
   * The item at `path` (the document's file or a folder holding it) went to
   * the trash: the document stays in the editor without a path and counts as
   * changed, so nothing writes it back and the user can still save it
   * elsewhere. False when the document is not below `path`.
   */
  forgetPath(path: string): boolean {
    const current = this.currentPath;
    if (current === null || pathBelow(current, path) === null) return false;
    this.cancelAutosave();
    this.setPath(null);
    this.setDirty(true);
    return true;
  }

  /**
   * Takes a text kept by the recovery journal as unsaved at `path`, against
   * the file's text now (`file` null when there is none).
   */
  adoptRecovered(path: string | null, file: FileMeta | null): void {
    this.disk = file === null ? null : knowledgeOf(file);
    this.editor.refreshBaseline(file === null ? '' : splitFrontMatter(file.content).body);
    this.setPath(path);
    this.setDirty(true);
    this.scheduleAutosave();
  }
}

// What the page knows of the open document besides its text: the identity
// that ties saves, outside-change questions and the recovery journal to this
// very document (a result that arrives after another document was opened
// belongs to nobody), and what its file looked like on disk when the page
// last read or wrote it.

/** A file's stamp as the host reports it after a read or a save. */
export interface DiskStamp {
  size: number;
  mtime_ns: string;
  hash: string;
}

/** The answer of `read_file_meta`. */
export interface FileMeta {
  content: string;
  modified: number;
  size?: number;
  mtime_ns?: string;
  hash?: string;
}

/** The file as the page last read or wrote it. */
export interface DiskKnowledge {
  content: string;
  stamp: DiskStamp | null;
}

export interface OpenDocument {
  /** Names the document's entry in the recovery journal. */
  readonly id: string;
  /** The file as last read or written; null while there is none (untitled). Replaced, never changed. */
  disk: DiskKnowledge | null;
  /** The last autosave failure shown, so that each cause is shown once. */
  lastAutosaveFailure: string | null;
  /** Set when the user discarded the text: the journal keeps nothing of it until the next edit. */
  discarded: boolean;
}

function newId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
}

let current: OpenDocument = { id: newId(), disk: null, lastAutosaveFailure: null, discarded: false };

/** The document the editor shows now. */
export function currentDocument(): OpenDocument {
  return current;
}

/** A new document takes the editor's place; anything still under way for the previous one is dropped. */
export function beginDocument(disk: DiskKnowledge | null, id: string = newId()): OpenDocument {
  current = { id, disk, lastAutosaveFailure: null, discarded: false };
  return current;
}

/** The stamp in a read's answer, or null from a host that gives none. */
export function stampOf(meta: FileMeta): DiskStamp | null {
  if (typeof meta.size !== 'number' || typeof meta.mtime_ns !== 'string' || typeof meta.hash !== 'string') {
    return null;
  }
  return { size: meta.size, mtime_ns: meta.mtime_ns, hash: meta.hash };
}

/** What a save tells the host it expects to find on disk. */
export function expectedOf(stamp: DiskStamp | null): { size: number; mtimeNs: string; hash: string } | null {
  return stamp === null ? null : { size: stamp.size, mtimeNs: stamp.mtime_ns, hash: stamp.hash };
}

// What the page knows of a document's file on disk: the host's answers to a
// read and to a save, the stamp that tells one version of a file from
// another, and the reading itself.

import { invoke } from '../host/bridge';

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

/** The answer of a save that names what it expected on disk. */
export interface SaveAnswer {
  status: 'saved' | 'changed';
  stamp: DiskStamp | null;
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

export function knowledgeOf(meta: FileMeta): DiskKnowledge {
  return { content: meta.content, stamp: stampOf(meta) };
}

export function readMeta(path: string): Promise<FileMeta> {
  return invoke<FileMeta>('read_file_meta', { path });
}

/** The last segment of a path after "/" or "\", or the whole path if that is empty. */
export function fileName(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? '';
  return last === '' ? path : last;
}

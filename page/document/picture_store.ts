// Pictures pasted, dropped or uploaded into the document become files beside
// the note (assets/<content hash>.<type>), referenced by a relative path. An
// untitled document keeps them in memory until its first save, which writes
// them beside the new file and fixes the references before the text is
// written; a picture that cannot be written stays in memory, with a message,
// and is tried again at the next save. No in-memory or data address ever
// reaches a file.

import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';
import { invoke, path as hostPath } from '../host/bridge';
import { documentFolder } from './document_folder';
import { folderOf } from './picture_address';
import { anyHeldPicture, heldPicture, holdPicture, releaseHeldPicture } from './pictures';
import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';

const NOT_A_PICTURE = 'Это не картинка';
const KEPT_IN_MEMORY = 'Картинка пока хранится только в документе и будет записана при сохранении';
const IMAGE_NODES = new Set(['image', 'image-block']);

const EXTENSIONS: Readonly<Record<string, string>> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/avif': 'avif',
  'image/bmp': 'bmp',
  'image/svg+xml': 'svg',
};

function startsWith(bytes: Uint8Array, prefix: number[] | string, at = 0): boolean {
  const codes = typeof prefix === 'string' ? [...prefix].map((c) => c.charCodeAt(0)) : prefix;
  return codes.every((code, i) => bytes[at + i] === code);
}

/** The picture type the bytes start with (the host's own test decides in the end), or null. */
export function sniffPictureType(bytes: Uint8Array): string | null {
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'image/png';
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return 'image/jpeg';
  if (startsWith(bytes, 'GIF87a') || startsWith(bytes, 'GIF89a')) return 'image/gif';
  if (startsWith(bytes, 'RIFF') && startsWith(bytes, 'WEBP', 8)) return 'image/webp';
  if (startsWith(bytes, 'ftyp', 4)) return 'image/avif';
  if (startsWith(bytes, 'BM') && bytes.length >= 14) return 'image/bmp';
  const head = new TextDecoder().decode(bytes.subarray(0, 4096));
  if (/^\uFEFF?\s*</.test(head) && head.includes('<svg')) return 'image/svg+xml';
  return null;
}

/** The bytes in base64, as the host takes them. */
export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

/** The relative path the host gives a picture it writes: assets/<16 hex digits of SHA-256>.<type>. */
export async function pictureFileName(bytes: Uint8Array, mime: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new Uint8Array(bytes)));
  const hex = [...digest.subarray(0, 8)].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `assets/${hex}.${EXTENSIONS[mime] ?? 'png'}`;
}

async function writeBeside(folder: string, bytes: Uint8Array): Promise<string> {
  return invoke<string>('save_picture', { dir: folder, bytes: toBase64(bytes) });
}

/**
 * The image block's upload, paste and drop: the picture is written beside the
 * note and its relative path returned; without a folder, or when it cannot be
 * written, it is kept in memory under the path it will have.
 */
export async function keepPicture(file: Blob & { name?: string }): Promise<string> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const mime = sniffPictureType(bytes);
  if (mime === null) {
    const message = `${NOT_A_PICTURE}: ${file.name ?? ''}`.replace(/: $/, '');
    showToast(message);
    throw message;
  }
  const folder = await documentFolder();
  if (folder !== null) {
    try {
      return await writeBeside(folder, bytes);
    } catch (error) {
      showToast(`${errorText(error)}. ${KEPT_IN_MEMORY}`);
    }
  }
  const relative = await pictureFileName(bytes, mime);
  holdPicture(relative, bytes, mime);
  return relative;
}

/** The bytes of a data address ("data:image/png;base64,…"), or null. */
export function dataAddressBytes(address: string): Uint8Array | null {
  const match = /^data:([^,]*?)(;base64)?,(.*)$/is.exec(address);
  if (!match) return null;
  try {
    if (match[2]) return Uint8Array.from(atob(match[3].replace(/\s/g, '')), (c) => c.charCodeAt(0));
    return new TextEncoder().encode(decodeURIComponent(match[3]));
  } catch {
    return null;
  }
}

async function folderOfPath(path: string): Promise<string> {
  return path.startsWith('/') ? folderOf(path) : hostPath.dirname(path);
}

/**
 * Before the text goes to `path`: every picture kept in memory that the
 * document uses is written beside the file, and the references are made the
 * relative paths the files got.
 * False when a picture could not be written (it stays in memory; the message
 * is shown).
 */
export async function keepPicturesBeside(view: EditorView | null, path: string): Promise<boolean> {
  // Without a picture in memory there is nothing to look for in the document.
  if (!view || !anyHeldPicture()) return true;
  const pending = new Map<string, Uint8Array>();
  view.state.doc.descendants((node: Node) => {
    if (!IMAGE_NODES.has(node.type.name)) return true;
    const src = String(node.attrs.src ?? '');
    const bytes = heldPicture(src)?.bytes;
    if (bytes) pending.set(src, bytes);
    return false;
  });
  if (pending.size === 0) return true;

  const folder = await folderOfPath(path);
  const renamed = new Map<string, string>();
  let allKept = true;
  for (const [src, bytes] of pending) {
    try {
      const relative = await writeBeside(folder, bytes);
      if (relative !== src) renamed.set(src, relative);
      releaseHeldPicture(src);
    } catch (error) {
      allKept = false;
      showToast(`${errorText(error)}. ${KEPT_IN_MEMORY}`);
    }
  }
  if (renamed.size > 0) {
    const tr = view.state.tr;
    view.state.doc.descendants((node: Node, pos: number) => {
      if (!IMAGE_NODES.has(node.type.name)) return true;
      const to = renamed.get(String(node.attrs.src ?? ''));
      if (to !== undefined) tr.setNodeAttribute(pos, 'src', to);
      return false;
    });
    view.dispatch(tr);
  }
  return allKept;
}

// Showing the document's pictures: image sources become the page's picture
// addresses (see picture_address.ts), a picture that cannot be shown becomes a
// placeholder naming it, and pictures are read again when the window regains
// the focus or the document moves to another folder.

import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';
import { documentFolder } from './document_folder';
import { pictureAddress, picturePathOf, pictureSource } from './picture_address';
import { escapeHtml } from '../util/html';

const MISSING = 'Картинка не найдена';
const UNPLACED = 'Сохраните документ, чтобы показать картинку';
const IMAGE_NODES = new Set(['image', 'image-block']);

/** A picture not yet written to a file, by the relative path it will have. */
export interface HeldPicture {
  bytes: Uint8Array;
  mime: string;
  /** An in-memory address that shows it meanwhile. */
  address: string;
}

/** Pictures of the document kept in memory until they can be written beside it. */
const heldPictures = new Map<string, HeldPicture>();
let reloadCount = 0;

/** A picture (an SVG data address) showing one line of text in a dashed frame. */
export function placeholderPicture(text: string): string {
  const width = Math.min(2000, 24 + Math.ceil([...text].length * 7.5));
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="40" viewBox="0 0 ${width} 40">` +
    `<rect x="1" y="1" width="${width - 2}" height="38" rx="6" fill="#f4f4f4" stroke="#999" stroke-dasharray="6 4"/>` +
    `<text x="12" y="25" font-family="sans-serif" font-size="13" fill="#555">${escapeHtml(text)}</text></svg>`;
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

/** What the web view shows for an image source in the current document. */
export async function displayAddress(src: string): Promise<string> {
  const held = heldPictures.get(src);
  if (held !== undefined) return held.address;
  const source = pictureSource(src, await documentFolder());
  switch (source.kind) {
    case 'address':
      return source.address;
    case 'unplaced':
      return placeholderPicture(`${UNPLACED}: ${source.path}`);
    case 'file':
      return pictureAddress(source.path);
  }
}

/**
 * The kit asks for the shown address while the editor is being built, before
 * the opened file becomes the document; waiting one task lets the document's
 * path settle first.
 */
export function proxyPictureAddress(src: string): Promise<string> {
  return new Promise((resolve) => setTimeout(resolve, 0)).then(() => displayAddress(src));
}

/** Keeps a picture in memory under the relative path it will have once written. */
export function holdPicture(relativePath: string, bytes: Uint8Array, mime: string): void {
  if (heldPictures.has(relativePath)) return;
  const copy = new Uint8Array(bytes);
  heldPictures.set(relativePath, {
    bytes: copy,
    mime,
    address: URL.createObjectURL(new Blob([copy], { type: mime })),
  });
}

/** The picture kept in memory under a relative path, if any. */
export function heldPicture(relativePath: string): HeldPicture | undefined {
  return heldPictures.get(relativePath);
}

/** True while any picture is kept in memory only. */
export function anyHeldPicture(): boolean {
  return heldPictures.size > 0;
}

/** True when a titled document (at `path`) uses a picture that is still only in memory. */
export function picturesAwaitingWrite(view: EditorView | null, path: string | null): boolean {
  if (!view || heldPictures.size === 0 || path === null) return false;
  let waiting = false;
  view.state.doc.descendants((node: Node) => {
    if (waiting) return false;
    if (!IMAGE_NODES.has(node.type.name)) return true;
    if (heldPictures.has(String(node.attrs.src ?? ''))) waiting = true;
    return false;
  });
  return waiting;
}

/** The in-memory addresses that show pictures kept in memory. */
export function heldAddresses(): Set<string> {
  return new Set([...heldPictures.values()].map((held) => held.address));
}

/** Forgets a picture kept in memory once it has been written. */
export function releaseHeldPicture(relativePath: string): void {
  const held = heldPictures.get(relativePath);
  if (!held) return;
  heldPictures.delete(relativePath);
  URL.revokeObjectURL(held.address);
}

/** A picture address that failed to load shows a placeholder naming the file. */
function onPictureError(event: Event): void {
  const img = event.target;
  if (!(img instanceof HTMLImageElement)) return;
  const path = picturePathOf(img.src);
  if (path !== null) img.src = placeholderPicture(`${MISSING}: ${path}`);
}

/** The document shown, as the pictures see it: its editor and its path. */
export interface ShownDocument {
  readonly view: EditorView | null;
  readonly path: string | null;
}

/**
 * Placeholders for the pictures inside `root` (the editor) that cannot be
 * shown, and a fresh look at every picture whenever the document's path
 * changes (a save under another name resolves relative pictures anew).
 * `follow` registers a listener for every change of the shown document's state.
 */
export function initPictures(
  root: HTMLElement,
  follow: (listener: (shown: ShownDocument) => void) => void,
): void {
  // Load errors do not bubble; the capture phase sees every one.
  root.addEventListener('error', onPictureError, true);
  let shownPath: string | null = null;
  follow((shown) => {
    if (shown.path === shownPath) return;
    shownPath = shown.path;
    void reloadPictures(shown.view);
  });
}

function imageElementOf(view: EditorView, pos: number): HTMLImageElement | null {
  const dom = view.nodeDOM(pos);
  if (!(dom instanceof HTMLElement)) return null;
  return dom instanceof HTMLImageElement ? dom : dom.querySelector('img');
}

/**
 * Shows every picture of the document afresh: local files are read again
 * (the address changes, so nothing comes from a cache), and each source is
 * resolved against the document's current folder.
 */
export async function reloadPictures(view: EditorView | null): Promise<void> {
  if (!view) return;
  const found: { img: HTMLImageElement; src: string }[] = [];
  view.state.doc.descendants((node: Node, pos: number) => {
    if (!IMAGE_NODES.has(node.type.name)) return true;
    const src = String(node.attrs.src ?? '');
    const img = imageElementOf(view, pos);
    if (img && src !== '') found.push({ img, src });
    return false;
  });
  const round = ++reloadCount;
  for (const { img, src } of found) {
    const address = await displayAddress(src);
    const fresh = picturePathOf(address) !== null ? `${address}?v=${round}` : address;
    if (img.getAttribute('src') !== fresh) img.src = fresh;
  }
}

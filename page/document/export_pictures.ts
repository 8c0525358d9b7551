// Local pictures in exports: every picture of the document that is a local
// file (or still only in memory) is embedded in the exported text as a data
// address, so that exported HTML files, the print view and the documents
// pandoc writes carry the pictures themselves, wherever they are put.

import { documentFolder } from './document_folder';
import { pictureAddress, pictureSource } from './picture_address';
import { heldPicture } from './pictures';
import { toBase64 } from './picture_store';

/** An image in Markdown: "![alt](" then the address, plain or in angle brackets, then an optional title and ")". */
const IMAGE =
  /(!\[(?:\\.|[^\]\\\n])*\]\(\s*)(<(?:\\.|[^>\\\n])*>|(?:\\.|[^\s()\\]|\((?:\\.|[^\s()\\])*\))+)((?:\s+(?:"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'|\((?:\\.|[^()\\])*\)))?\s*\))/g;

function destinationText(written: string): string {
  const inner = written.startsWith('<') ? written.slice(1, -1) : written;
  return inner.replace(/\\([!-/:-@[-`{-~])/g, '$1');
}

async function dataAddress(src: string, folder: string | null): Promise<string | null> {
  const held = heldPicture(src);
  if (held) return `data:${held.mime};base64,${toBase64(held.bytes)}`;
  const source = pictureSource(src, folder);
  if (source.kind !== 'file') return null;
  try {
    const response = await fetch(pictureAddress(source.path));
    if (!response.ok) return null;
    const type = response.headers.get('content-type') ?? 'application/octet-stream';
    return `data:${type};base64,${toBase64(new Uint8Array(await response.arrayBuffer()))}`;
  } catch {
    return null;
  }
}

/** The Markdown with every local picture that can be read replaced by a data address; others stay as written. */
export async function embedLocalPictures(markdown: string): Promise<string> {
  const folder = await documentFolder();
  const sources = new Set<string>();
  for (const match of markdown.matchAll(IMAGE)) sources.add(destinationText(match[2]));
  const embedded = new Map<string, string>();
  for (const src of sources) {
    const address = await dataAddress(src, folder);
    if (address !== null) embedded.set(src, address);
  }
  if (embedded.size === 0) return markdown;
  return markdown.replace(IMAGE, (whole, open: string, written: string, close: string) => {
    const address = embedded.get(destinationText(written));
    return address === undefined ? whole : `${open}${address}${close}`;
  });
}

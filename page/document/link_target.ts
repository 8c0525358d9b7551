// Where a link of the document leads: a web or mail address for the desktop,
// a heading of this document, another Markdown file to open in the editor,
// another local file for the desktop's default application, or nowhere.

import { decodePercent, normalizePath } from './picture_address';

export type LinkTarget =
  | { kind: 'web'; address: string }
  | { kind: 'heading'; fragment: string }
  | { kind: 'document'; path: string; fragment: string }
  | { kind: 'file'; path: string }
  /** A relative link in a document that has no folder yet. */
  | { kind: 'unplaced'; path: string }
  | { kind: 'refused'; address: string };

const SCHEME = /^([a-z][a-z0-9+.-]*):/i;
const WEB_SCHEMES = new Set(['http', 'https', 'mailto']);
const MARKDOWN = /\.(md|markdown)$/i;

function localTarget(path: string, fragment: string): LinkTarget {
  return MARKDOWN.test(path) ? { kind: 'document', path, fragment } : { kind: 'file', path };
}

/** The target of a link's address, `folder` being the document's absolute folder or null. */
export function linkTarget(href: string, folder: string | null): LinkTarget {
  const text = href.trim();
  const scheme = SCHEME.exec(text)?.[1]?.toLowerCase();
  if (scheme !== undefined && WEB_SCHEMES.has(scheme)) return { kind: 'web', address: text };
  const hash = text.indexOf('#');
  const fragment = hash < 0 ? '' : decodePercent(text.slice(hash + 1));
  if (scheme === 'file') {
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      return { kind: 'refused', address: href };
    }
    if (url.host !== '' && url.host !== 'localhost') return { kind: 'refused', address: href };
    return localTarget(normalizePath(decodePercent(url.pathname)), fragment);
  }
  if (scheme !== undefined || text === '' || text.startsWith('//')) return { kind: 'refused', address: href };
  const path = decodePercent(text.slice(0, hash < 0 ? text.length : hash).replace(/\?.*$/s, ''));
  if (path === '') return { kind: 'heading', fragment };
  if (path.startsWith('/')) return localTarget(normalizePath(path), fragment);
  if (folder === null) return { kind: 'unplaced', path };
  return localTarget(normalizePath(`${folder}/${path}`), fragment);
}

/** A heading's anchor as links to it are usually written: lower case, spaces as hyphens, no punctuation. */
export function headingAnchor(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s_-]/gu, '')
    .replace(/\s/g, '-');
}

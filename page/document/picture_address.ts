// Where a picture of the document comes from. An image source in the Markdown
// is a web address, a file address, an absolute path or a path relative to the
// document's folder; local files are shown through the page's own picture
// addresses, which the host answers with the file's bytes when it is a picture.

/** Path prefix of the page's picture addresses; the file's absolute path follows. */
export const PICTURE_PREFIX = '/@picture';

export type PictureSource =
  /** A local file, by its absolute path. */
  | { kind: 'file'; path: string }
  /** A relative path in a document that has no folder yet. */
  | { kind: 'unplaced'; path: string }
  /** Anything else (web, data and other addresses): left to the web view. */
  | { kind: 'address'; address: string };

const SCHEME = /^([a-z][a-z0-9+.-]*):/i;

export function decodePercent(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** "." and ".." resolved lexically; ".." never climbs above the root. */
export function normalizePath(path: string): string {
  const absolute = path.startsWith('/');
  const out: string[] = [];
  for (const segment of path.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (out.length > 0 && out[out.length - 1] !== '..') out.pop();
      else if (!absolute) out.push('..');
      continue;
    }
    out.push(segment);
  }
  return (absolute ? '/' : '') + out.join('/');
}

/** The folder part of an absolute path ("/a/b.md" gives "/a"). */
export function folderOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

/** Where the picture with this source comes from, `folder` being the document's (absolute) or null. */
export function pictureSource(src: string, folder: string | null): PictureSource {
  const text = src.trim();
  const scheme = SCHEME.exec(text)?.[1]?.toLowerCase();
  if (scheme === 'file') {
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      return { kind: 'address', address: src };
    }
    if (url.host !== '' && url.host !== 'localhost') return { kind: 'address', address: src };
    return { kind: 'file', path: normalizePath(decodePercent(url.pathname)) };
  }
  if (scheme !== undefined || text === '' || text.startsWith('#') || text.startsWith('//')) {
    return { kind: 'address', address: src };
  }
  // As in any address, a query or a fragment is not part of the file's name.
  const path = decodePercent(text.replace(/[?#].*$/s, ''));
  if (path.startsWith('/')) return { kind: 'file', path: normalizePath(path) };
  if (folder === null) return { kind: 'unplaced', path };
  return { kind: 'file', path: normalizePath(`${folder}/${path}`) };
}

/** The page's address of a local picture file. */
export function pictureAddress(path: string): string {
  return PICTURE_PREFIX + path.split('/').map(encodeURIComponent).join('/');
}

/** The file path inside one of the page's picture addresses, or null for any other address. */
export function picturePathOf(address: string): string | null {
  let url: URL;
  try {
    url = new URL(address, 'quiltpad://localhost/');
  } catch {
    return null;
  }
  if (url.protocol !== 'quiltpad:' || url.host !== 'localhost') return null;
  if (!url.pathname.startsWith(`${PICTURE_PREFIX}/`)) return null;
  return decodePercent(url.pathname.slice(PICTURE_PREFIX.length));
}

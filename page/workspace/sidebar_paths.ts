// Path texts as the sidebar handles them: the host joins a folder and a name
// with one "/", and the tree's rows carry the paths exactly as listed.

import { normalizePath } from '../document/paths';

/** True for names ending in ".md" or ".markdown", letters in any case. */
export function isMarkdownName(name: string): boolean {
  return /\.(md|markdown)$/i.test(name);
}

/** The path with its last "/" or "\" and everything after it removed ("" without one). */
export function treeParentPath(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? '' : path.slice(0, cut);
}

/** The folder and the name with one "/" between them; an absolute name stands alone. */
export function joinPath(folder: string, name: string): string {
  if (name.startsWith('/') || folder === '') return name;
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

/** The folder holding the item: "/a" for "/a/b", "/" for "/a", "" for a bare name. */
export function parentFolder(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  const cut = trimmed.lastIndexOf('/');
  if (cut < 0) return '';
  return cut === 0 ? '/' : trimmed.slice(0, cut);
}

/** The item's own name, a trailing "/" ignored. */
export function lastComponent(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  return trimmed.slice(trimmed.lastIndexOf('/') + 1);
}

/**
 * What follows `item` in `path` when the path is the item itself ("") or lies
 * inside it ("/rest"); null otherwise. Both are compared in normal form; only
 * "/" separates folders here.
 */
export function pathBelow(path: string, item: string): string | null {
  const inner = normalizePath(path);
  const folder = normalizePath(item);
  if (inner === folder) return '';
  if (folder === '/') return inner.startsWith('/') ? inner : null;
  return inner.startsWith(`${folder}/`) ? inner.slice(folder.length) : null;
}

// Path texts, and the one form in which the page keeps and compares paths.
// Paths reach the page absolute (the host makes command-line and launch paths
// absolute, the dialogs and the tree give absolute ones); here they are
// brought into normal form as they are adopted, so that one file never goes by
// two spellings.

/**
 * The path in normal form: empty and "." segments and repeated or trailing
 * "/" dropped, ".." taking away the segment before it (never above the root).
 * A relative path stays relative; an empty one stays empty.
 */
export function normalizePath(path: string): string {
  if (path === '') return path;
  const absolute = path.startsWith('/');
  const segments: string[] = [];
  for (const segment of path.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..' && (absolute || (segments.length > 0 && segments.at(-1) !== '..'))) {
      segments.pop();
      continue;
    }
    segments.push(segment);
  }
  const joined = segments.join('/');
  if (absolute) return `/${joined}`;
  return joined === '' ? '.' : joined;
}

/** True when both name the same path once in normal form. */
export function samePath(a: string, b: string): boolean {
  return normalizePath(a) === normalizePath(b);
}

// Paths as the sidebar handles them: the host joins a folder and a name with
// one "/", and the tree's rows carry the paths exactly as listed.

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

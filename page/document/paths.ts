// The one form in which the page keeps and compares paths. Paths reach the
// page absolute (the host makes command-line and launch paths absolute, the
// dialogs and the tree give absolute ones); here they are brought into normal
// form as they are adopted, so that one file never goes by two spellings.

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

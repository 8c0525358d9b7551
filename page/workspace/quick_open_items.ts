// What the quick-open switcher offers: every file of the sidebar's folder, and
// the recent files, each once. Pure, so it can be tested as a table.

import { normalizePath, pathBelow } from '../util/paths';
import type { QuickOpenItem } from './quick_open_match';
import type { Entry } from './sidebar_tree';

/** The path in normal form; most paths from the host are in it already, and are not split to see. */
function normal(path: string): string {
  const plain = !path.includes('//') && !path.includes('/.') && !path.endsWith('/');
  return plain ? path : normalizePath(path);
}

/** The path below the folder without its leading "/", or the whole path outside it. */
export function quickOpenLabel(path: string, root: string | null): string {
  const rest = root === null ? null : pathBelow(path, root);
  return rest === null || rest === '' ? path : rest.slice(1);
}

/**
 * The files of `listing` (null while it is still loading) with their place in
 * the recent list, and the recent files the listing lacks: all of them while
 * it loads, afterwards only those outside the folder (one inside it that the
 * listing lacks is gone or hidden). The open document gets no place in the
 * recent list: switching to it would change nothing.
 */
export function quickOpenItems(
  root: string | null,
  listing: readonly Entry[] | null,
  recent: readonly string[],
  current: string | null,
): QuickOpenItem[] {
  const open = current === null ? null : normalizePath(current);
  const places = new Map<string, number>();
  for (const path of recent) {
    const known = normalizePath(path);
    if (known !== open && !places.has(known)) places.set(known, places.size);
  }
  // The host lists the folder's items as the folder, "/" and the path below it.
  const prefix = root === null ? null : root.endsWith('/') ? root : `${root}/`;
  const items: QuickOpenItem[] = [];
  const listed = new Set<string>();
  for (const entry of listing ?? []) {
    if (entry.is_dir) continue;
    const path = normal(entry.path);
    if (listed.has(path)) continue;
    listed.add(path);
    const below = prefix !== null && path === entry.path && path.startsWith(prefix);
    const label = below ? path.slice(prefix.length) : quickOpenLabel(entry.path, root);
    items.push({ path: entry.path, label, recent: places.get(path) ?? -1 });
  }
  for (const [path, place] of places) {
    if (listed.has(path)) continue;
    const inside = root !== null && pathBelow(path, root) !== null;
    if (listing !== null && inside) continue;
    items.push({ path, label: quickOpenLabel(path, root), recent: place });
  }
  return items;
}

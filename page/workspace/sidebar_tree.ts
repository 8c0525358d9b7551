// The rows of the sidebar tree: nested lists of class `tree`, one list item
// per entry, each holding a `tree-dir` or `tree-file` row with the entry's
// path in `data-path`. A folder's item also holds its child list once loaded.
// Rows are the tree's items for assistive technology (their level, and a
// folder's expanded state, on them) and take the focus by script only: the
// keyboard module lets one of them at a time be reached with Tab.

import { treeParentPath } from '../util/paths';

/** One child of a folder as the host lists it. */
export interface Entry {
  name: string;
  path: string;
  is_dir: boolean;
}

export const COLLAPSED_MARK = '▸';
export const EXPANDED_MARK = '▾';

const ROW_SELECTOR = '.tree-dir, .tree-file';
const entries = new WeakMap<Element, Entry>();

/** The entry a row was built from. */
export function rowEntry(row: Element): Entry | undefined {
  return entries.get(row);
}

/** The row the event target lies in, if it belongs to `container`. */
export function rowAt(target: EventTarget | null, container: HTMLElement): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const row = target.closest<HTMLElement>(ROW_SELECTOR);
  return row && container.contains(row) && entries.has(row) ? row : null;
}

/** The folder row's child list, or null while its contents were never loaded. */
export function childListOf(row: Element): HTMLUListElement | null {
  const item = row.parentElement;
  if (!item) return null;
  for (const child of item.children) {
    if (child instanceof HTMLUListElement && child.classList.contains('tree')) return child;
  }
  return null;
}

/** The row of the folder whose child list holds the row; null at the top level. */
export function parentRow(row: Element): HTMLElement | null {
  const holder = row.parentElement?.parentElement?.parentElement?.firstElementChild;
  return holder instanceof HTMLElement && entries.get(holder)?.is_dir ? holder : null;
}

/** Shows or hides the folder row's child list and sets its marker to match. */
export function setExpanded(row: HTMLElement, expanded: boolean): void {
  const entry = entries.get(row);
  if (!entry?.is_dir) return;
  row.textContent = `${expanded ? EXPANDED_MARK : COLLAPSED_MARK} ${entry.name}`;
  row.setAttribute('aria-expanded', String(expanded));
  const list = childListOf(row);
  if (list) list.style.display = expanded ? '' : 'none';
}

/** True when the folder row's child list exists and is shown. */
export function isExpanded(row: Element): boolean {
  const list = childListOf(row);
  return list !== null && list.style.display !== 'none';
}

/** The row's depth in the tree, 1 for the root folder's own items. */
export function rowLevel(row: Element): number {
  return Number(row.getAttribute('aria-level')) || 1;
}

function entryItem(entry: Entry, level: number): HTMLLIElement {
  const item = document.createElement('li');
  item.setAttribute('role', 'none');
  const row = document.createElement('div');
  row.className = entry.is_dir ? 'tree-dir' : 'tree-file';
  row.dataset.path = entry.path;
  row.textContent = entry.is_dir ? `${COLLAPSED_MARK} ${entry.name}` : entry.name;
  row.setAttribute('role', 'treeitem');
  row.setAttribute('aria-level', String(level));
  if (entry.is_dir) row.setAttribute('aria-expanded', 'false');
  row.tabIndex = -1;
  entries.set(row, entry);
  item.append(row);
  return item;
}

/**
 * One level of the lazy tree: a row per entry in the given order, folders
 * collapsed; `depth` is the depth of its rows (1 under the root).
 */
export function treeLevel(level: readonly Entry[], depth = 1): HTMLUListElement {
  const list = document.createElement('ul');
  list.className = 'tree';
  list.setAttribute('role', 'group');
  for (const entry of level) list.append(entryItem(entry, depth));
  return list;
}

/**
 * The whole filtered tree from the host's flat result: entries grouped under
 * the entries whose paths are their parent paths, in result order, every
 * folder expanded (possibly with an empty child list).
 */
export function filteredTree(result: readonly Entry[]): HTMLUListElement {
  const paths = new Set(result.map((entry) => entry.path));
  const children = new Map<string, Entry[]>();
  const top: Entry[] = [];
  for (const entry of result) {
    const parent = treeParentPath(entry.path);
    if (!paths.has(parent)) {
      top.push(entry);
      continue;
    }
    const siblings = children.get(parent);
    if (siblings) siblings.push(entry);
    else children.set(parent, [entry]);
  }

  const build = (level: readonly Entry[], depth: number): HTMLUListElement => {
    const list = treeLevel(level, depth);
    for (const item of list.children) {
      const row = item.firstElementChild as HTMLElement;
      const entry = entries.get(row)!;
      if (!entry.is_dir) continue;
      item.append(build(children.get(entry.path) ?? [], depth + 1));
      setExpanded(row, true);
    }
    return list;
  };
  return build(top, 1);
}

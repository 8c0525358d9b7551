// The outline panel (#outline): the document's headings as a tree, redrawn a
// frame after the editor changed them, the heading the caret is in or under
// marked. A click, or Enter on the focused row, puts the caret into that
// heading; the arrow keys move between rows.

import type { EditorView } from '@milkdown/kit/prose/view';
import {
  currentHeadingIndex,
  headingListOf,
  jumpToHeading,
  setOutlineListener,
  type HeadingList,
} from '../document/outline';
import { buildOutlineTree, outlineRows, type OutlineRow } from './outline_tree';
import { outlineShown, setOutlineShown } from './outline_visibility';

/** Indentation per tree depth, in pixels. */
const INDENT = 12;

let tree: HTMLElement | null = null;
let empty: HTMLElement | null = null;
let view: EditorView | null = null;
let frame: number | null = null;
/** What the rows show: the list they were drawn from and the instance it belongs to. */
let drawn: { view: EditorView | null; list: HeadingList | null } = { view: null, list: null };
let rows: OutlineRow[] = [];
let marked = -1;

function rowElements(): HTMLElement[] {
  return tree ? ([...tree.children] as HTMLElement[]) : [];
}

/** Brings the rows in line with the heading list, reusing the elements already there. */
function drawRows(list: HeadingList | null): void {
  if (!tree || !empty) return;
  // The marked element may come to show another heading: the mark is set anew.
  unmark();
  rows = list ? outlineRows(buildOutlineTree(list.headings)) : [];
  const elements = rowElements();
  rows.forEach((row, i) => {
    let element = elements[i];
    if (!element) {
      element = document.createElement('div');
      element.className = 'outline-row';
      element.setAttribute('role', 'treeitem');
      element.tabIndex = -1;
      tree!.append(element);
    }
    if (element.textContent !== row.text) element.textContent = row.text;
    element.dataset.index = String(row.index);
    element.setAttribute('aria-level', String(row.depth + 1));
    const indent = `${row.depth * INDENT + 6}px`;
    if (element.style.paddingLeft !== indent) element.style.paddingLeft = indent;
  });
  for (const extra of elements.slice(rows.length)) extra.remove();
  empty.hidden = rows.length > 0;
  const focusable = rowElements();
  if (focusable.length > 0 && !focusable.some((e) => e.tabIndex === 0)) focusable[0]!.tabIndex = 0;
}

function unmark(): void {
  const row = rowElements()[marked];
  row?.classList.remove('current');
  row?.removeAttribute('aria-current');
  marked = -1;
}

function mark(index: number): void {
  if (index === marked) return;
  unmark();
  marked = index;
  const row = rowElements()[index];
  if (!row) return;
  row.classList.add('current');
  row.setAttribute('aria-current', 'location');
  row.scrollIntoView({ block: 'nearest' });
}

/** Draws what changed since the last frame; nothing while the panel is hidden. */
function refresh(): void {
  frame = null;
  if (!outlineShown()) return;
  const list = view ? headingListOf(view.state) : null;
  if (drawn.view !== view || drawn.list?.version !== list?.version) drawRows(list);
  drawn = { view, list };
  mark(view ? currentHeadingIndex(view.state) : -1);
}

/** Asks for a redraw in the next frame; many changes within one frame draw once. */
export function scheduleOutline(): void {
  if (frame === null) frame = requestAnimationFrame(refresh);
}

/** Draws the panel now (when it is shown and nothing is waiting for a frame, it is up to date). */
export function refreshOutline(): void {
  if (frame !== null) cancelAnimationFrame(frame);
  refresh();
}

function rowIndex(element: Element | null): number {
  const row = element?.closest<HTMLElement>('.outline-row');
  return row && tree?.contains(row) ? Number(row.dataset.index) : -1;
}

/** Moves the keyboard focus to the row of this index (the one row Tab reaches). */
function focusRow(index: number): void {
  const elements = rowElements();
  const target = elements[index];
  if (!target) return;
  for (const element of elements) element.tabIndex = element === target ? 0 : -1;
  target.focus();
  target.scrollIntoView({ block: 'nearest' });
}

/** Focuses the marked row, else the first; false when the panel has no rows. */
export function focusOutline(): boolean {
  refreshOutline();
  if (rows.length === 0) return false;
  focusRow(marked >= 0 ? marked : 0);
  return true;
}

function jump(index: number): void {
  if (view && index >= 0) jumpToHeading(view, index);
}

/** The row the arrow key goes to from row `from`, or -1. */
function rowForKey(key: string, from: number): number {
  const here = rows[from];
  switch (key) {
    case 'ArrowDown':
      return Math.min(from + 1, rows.length - 1);
    case 'ArrowUp':
      return Math.max(from - 1, 0);
    case 'Home':
      return 0;
    case 'End':
      return rows.length - 1;
    case 'ArrowLeft': {
      // The parent: the nearest row above with a smaller depth.
      for (let i = from - 1; here && i >= 0; i--) if (rows[i]!.depth < here.depth) return i;
      return from;
    }
    case 'ArrowRight':
      return here?.hasChildren ? from + 1 : from;
    default:
      return -1;
  }
}

function onKey(event: KeyboardEvent): void {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const from = rowIndex(document.activeElement);
  if (from < 0) return;
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    jump(from);
    return;
  }
  const to = rowForKey(event.key, from);
  if (to < 0) return;
  event.preventDefault();
  focusRow(to);
}

/**
 * The command `toggleOutline`: a hidden panel is shown with the keyboard in
 * it (on the marked row); a shown one is hidden and the editor has the keyboard.
 */
export function toggleOutline(): void {
  if (outlineShown()) {
    setOutlineShown(false);
    view?.focus();
    return;
  }
  setOutlineShown(true);
  if (!focusOutline()) view?.focus();
}

/** Hooks the panel to the editor and its rows to the pointer and the keyboard. */
export function initOutline(): void {
  tree = document.getElementById('outline-tree');
  empty = document.getElementById('outline-empty');
  if (!tree) return;
  // A press on a row leaves the focus where it is; the click then hands it to the editor.
  tree.addEventListener('mousedown', (event) => {
    if (rowIndex(event.target as Element) >= 0) event.preventDefault();
  });
  tree.addEventListener('click', (event) => jump(rowIndex(event.target as Element)));
  tree.addEventListener('keydown', onKey);
  setOutlineListener((next) => {
    view = next;
    scheduleOutline();
  });
}

// The outline panel (#outline): the document's headings as a tree, redrawn a
// frame after the editor changed them, the heading the caret is in or under
// marked. A click, or Enter on the focused row, puts the caret into that
// heading; the arrow keys move between rows and fold and unfold branches, as
// does a click on a branch's marker.

import type { EditorView } from '@milkdown/kit/prose/view';
import {
  currentHeadingIndex,
  headingListOf,
  jumpToHeading,
  setOutlineListener,
  type HeadingList,
} from '../document/outline';
import { outlineMove } from './outline_keys';
import { buildOutlineTree, hiddenRows, outlineRows, rowKeys, type OutlineRow } from './outline_tree';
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
/** The rows' keys, whether each is folded, whether each lies in a folded branch. */
let keys: string[] = [];
let folded: boolean[] = [];
let hidden: boolean[] = [];
/** The keys of the folded branches of the document shown. */
const foldedKeys = new Set<string>();
/** The index of the marked row. */
let marked = -1;

function rowElements(): HTMLElement[] {
  return tree ? ([...tree.children] as HTMLElement[]) : [];
}

/** A row's element: the branch marker, then the heading's text. */
function newRowElement(): HTMLElement {
  const element = document.createElement('div');
  element.className = 'outline-row';
  element.setAttribute('role', 'treeitem');
  element.tabIndex = -1;
  const marker = document.createElement('span');
  marker.className = 'outline-marker';
  marker.setAttribute('aria-hidden', 'true');
  const text = document.createElement('span');
  text.className = 'outline-text';
  element.append(marker, text);
  return element;
}

/**
 * Sets (or, for null, removes) an attribute that differs: a heading typed in
 * redraws one row's text, not every row's attributes.
 */
function setAttribute(element: HTMLElement, name: string, value: string | null): void {
  if (element.getAttribute(name) === value) return;
  if (value === null) element.removeAttribute(name);
  else element.setAttribute(name, value);
}

/** Hides the rows of folded branches and shows each branch's marker. */
function applyFolding(): void {
  folded = keys.map((key, i) => rows[i]!.hasChildren && foldedKeys.has(key));
  hidden = hiddenRows(rows, (i) => folded[i]!);
  rowElements().forEach((element, i) => {
    const row = rows[i]!;
    if (element.hidden !== hidden[i]) element.hidden = hidden[i]!;
    setAttribute(element, 'aria-expanded', row.hasChildren ? String(!folded[i]) : null);
  });
}

/** Brings the rows in line with the heading list, reusing the elements already there. */
function drawRows(list: HeadingList | null): void {
  if (!tree || !empty) return;
  // The marked element may come to show another heading: the mark is set anew.
  unmark();
  rows = list ? outlineRows(buildOutlineTree(list.headings)) : [];
  keys = rowKeys(rows);
  const elements = rowElements();
  rows.forEach((row, i) => {
    let element = elements[i];
    if (!element) {
      element = newRowElement();
      tree!.append(element);
    }
    const text = element.lastElementChild as HTMLElement;
    if (text.textContent !== row.text) {
      text.textContent = row.text;
      // Names too long for the panel show whole on hover.
      element.title = row.text;
    }
    setAttribute(element, 'data-index', String(row.index));
    setAttribute(element, 'aria-level', String(row.depth + 1));
    const indent = `${row.depth * INDENT + 2}px`;
    if (element.style.paddingLeft !== indent) element.style.paddingLeft = indent;
  });
  for (const extra of elements.slice(rows.length)) extra.remove();
  applyFolding();
  // Before the first editor is built there is nothing to say yet.
  empty.hidden = rows.length > 0 || list === null;
  const focusable = rowElements();
  if (focusable.length > 0 && !focusable.some((e) => e.tabIndex === 0)) focusable[0]!.tabIndex = 0;
}

/** The row that shows for this one: itself, or the row of the folded branch it lies in. */
function shownRowOf(index: number): number {
  let shown = index;
  for (let i = index - 1; i >= 0 && hidden[shown]; i--) if (rows[i]!.depth < rows[shown]!.depth) shown = i;
  return shown;
}

function unmark(): void {
  const row = rowElements()[marked];
  row?.classList.remove('current');
  row?.removeAttribute('aria-current');
  marked = -1;
}

/** Marks the row of the heading at `index` (or the folded branch it lies in). */
function mark(index: number): void {
  if (index >= 0) index = shownRowOf(index);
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
  // Another document starts with every branch unfolded.
  if (drawn.view !== view) foldedKeys.clear();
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

/** Folds or unfolds the branch of row `index`; the mark moves to the branch when its heading is folded away. */
function setFolded(index: number, fold: boolean): void {
  const key = keys[index];
  if (key === undefined || !rows[index]?.hasChildren) return;
  if (fold) foldedKeys.add(key);
  else foldedKeys.delete(key);
  applyFolding();
  unmark();
  mark(view ? currentHeadingIndex(view.state) : -1);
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
  const move = outlineMove(event.key, from, rows, hidden, folded);
  if (!move) return;
  event.preventDefault();
  if ('focus' in move) focusRow(move.focus);
  else if ('fold' in move) setFolded(move.fold, true);
  else setFolded(move.unfold, false);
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
  tree.addEventListener('click', (event) => {
    const target = event.target as Element;
    const index = rowIndex(target);
    if (target.closest('.outline-marker')) setFolded(index, !folded[index]);
    else jump(index);
  });
  tree.addEventListener('keydown', onKey);
  setOutlineListener((next) => {
    view = next;
    scheduleOutline();
  });
}

// Keeps the keyboard where the user writes: a click on the empty space below
// a short document puts the caret at its end, Shift+Tab that the editor does
// not use (outside lists and tables) leaves the focus in it, and Tab from the
// sidebar's filter goes to the editor with its caret scrolled into view.

import { Selection } from '@milkdown/kit/prose/state';
import { workspace } from './workspace';

/** Gives the keyboard to the active document's editor. */
export function focusEditor(): void {
  workspace.active.view?.focus();
}

/** Focuses the editor and scrolls its caret into view; the caret goes to the end when asked. */
export function focusEditorCaret(atEnd = false): void {
  const view = workspace.active.view;
  if (!view) return;
  view.focus();
  const tr = view.state.tr;
  if (atEnd) tr.setSelection(Selection.atEnd(view.state.doc));
  view.dispatch(tr.scrollIntoView());
}

/**
 * The Tab key by its position: with Shift held the web view names the key
 * "Unidentified" (the system reports it as a left tab), its code stays "Tab".
 */
function isTab(event: KeyboardEvent): boolean {
  return event.code === 'Tab' || event.key === 'Tab';
}

function onlyShift(event: KeyboardEvent): boolean {
  return event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
}

function noModifier(event: KeyboardEvent): boolean {
  return !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
}

/** Nodes in which the editor itself uses Shift+Tab: outdent, previous cell. */
const SHIFT_TAB_PLACES = new Set(['list_item', 'table_cell', 'table_header']);

/** True when the editor's caret or selection starts inside a list item or a table cell. */
function inShiftTabPlace(): boolean {
  const view = workspace.active.view;
  if (!view) return false;
  const { $from } = view.state.selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    if (SHIFT_TAB_PLACES.has($from.node(depth).type.name)) return true;
  }
  return false;
}

/** A press below the text, on the editor's own empty space (not on the kit's handles or menus). */
function belowTheText(event: MouseEvent, editor: HTMLElement): boolean {
  const target = event.target;
  if (!(target instanceof Element) || event.button !== 0) return false;
  const text = editor.querySelector('.ProseMirror');
  if (!text || text.contains(target)) return false;
  const empty = target === editor || target === editor.parentElement || target.matches('.milkdown');
  return empty && event.clientY > text.getBoundingClientRect().bottom;
}

/** Installs the three listeners; does nothing without the elements. */
export function installEditorFocus(): void {
  const editor = document.getElementById('editor');
  editor?.parentElement?.addEventListener('mousedown', (event) => {
    if (!belowTheText(event, editor)) return;
    event.preventDefault();
    focusEditorCaret(true);
  });
  // Shift+Tab outdents a list item and goes back a cell in a table (the
  // editor does both); anywhere else in the text it would move the focus out
  // of the editor, so it does nothing.
  editor?.addEventListener(
    'keydown',
    (event) => {
      if (!isTab(event) || !onlyShift(event)) return;
      const target = event.target;
      if (!(target instanceof Element) || !target.closest('.ProseMirror') || target.closest('.cm-editor'))
        return;
      if (!inShiftTabPlace()) event.preventDefault();
    },
    true,
  );
  document.getElementById('sidebar-filter-input')?.addEventListener('keydown', (event) => {
    if (!isTab(event) || !noModifier(event)) return;
    event.preventDefault();
    focusEditorCaret();
  });
}

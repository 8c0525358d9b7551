// The tree driven by keys, as a tree of files is elsewhere on the desktop:
// Up and Down move between the shown rows, Home and End go to the first and
// the last, Right opens a folder (or goes to its first item) and Left closes
// it (or goes to the folder holding the row), Enter opens a file or opens and
// closes a folder, F2 renames, Delete moves to the trash, the menu key and
// Shift+F10 show the row's menu, and typing letters jumps to a name.

import { makeActive, visibleRows } from './sidebar_focus';
import { childListOf, isExpanded, parentRow, rowEntry } from './sidebar_tree';
import { Typeahead, findByPrefix } from './sidebar_typeahead';

/** What the keys do to a row beyond moving the focus. */
export interface TreeKeyActions {
  /** Enter on a file. */
  open(row: HTMLElement): void;
  /** Lists a folder if need be and shows its contents; resolves once they are shown. */
  expand(row: HTMLElement): Promise<void>;
  /** Hides a folder's contents. */
  collapse(row: HTMLElement): void;
  rename(row: HTMLElement): void;
  trash(row: HTMLElement): void;
  /** Shows the row's context menu, its first item focused. */
  menu(row: HTMLElement): void;
}

/** What the tree needs to know of a key press. */
export type KeyPress = Pick<
  KeyboardEvent,
  'key' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey' | 'isComposing' | 'timeStamp'
>;

const PLAIN_KEYS = new Set([
  'ArrowDown',
  'ArrowUp',
  'Home',
  'End',
  'ArrowRight',
  'ArrowLeft',
  'Enter',
  'F2',
  'Delete',
]);

function plain(event: KeyPress): boolean {
  return !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
}

/** A character that names a row: one printable character, no Ctrl, Alt or Meta. */
function typedCharacter(event: KeyPress): string | null {
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
  return [...event.key].length === 1 && event.key.trim() !== '' ? event.key : null;
}

function menuKey(event: KeyPress): boolean {
  return (
    (event.key === 'F10' && event.shiftKey && !event.ctrlKey && !event.altKey) || event.key === 'ContextMenu'
  );
}

/** A key the tree acts on (the others are left to the page). */
export function isTreeKey(event: KeyPress): boolean {
  return menuKey(event) || typedCharacter(event) !== null || (plain(event) && PLAIN_KEYS.has(event.key));
}

/** The parts of a key press the tree uses, kept after the event is gone. */
export function snapshot(event: KeyPress): KeyPress {
  const { key, shiftKey, ctrlKey, altKey, metaKey, isComposing, timeStamp } = event;
  return { key, shiftKey, ctrlKey, altKey, metaKey, isComposing, timeStamp };
}

/** Handles the key pressed on a focused row of the tree in `container`. */
export class TreeKeys {
  private readonly typeahead = new Typeahead();

  constructor(
    private readonly container: HTMLElement,
    private readonly actions: TreeKeyActions,
  ) {}

  /** Handles a key pressed on a row; true when it was the tree's (its default is then prevented). */
  handle(event: KeyboardEvent): boolean {
    const row = event.target instanceof HTMLElement ? event.target : null;
    if (!row || !rowEntry(row) || !this.container.contains(row)) return false;
    const done = this.press(row, event);
    if (done) event.preventDefault();
    return done;
  }

  /** Acts on the key as pressed on the row; true when it was the tree's. */
  press(row: HTMLElement, event: KeyPress): boolean {
    return isTreeKey(event) && this.act(event, row);
  }

  private go(row: HTMLElement | null | undefined): void {
    if (row) makeActive(this.container, row, true);
  }

  private act(event: KeyPress, row: HTMLElement): boolean {
    const entry = rowEntry(row);
    if (!entry) return false;
    if (menuKey(event)) {
      this.actions.menu(row);
      return true;
    }
    const char = typedCharacter(event);
    if (char !== null) return this.jump(row, char, event.timeStamp);
    if (!plain(event)) return false;
    const rows = (): HTMLElement[] => visibleRows(this.container);
    switch (event.key) {
      case 'ArrowDown': {
        const shown = rows();
        this.go(shown[shown.indexOf(row) + 1]);
        return true;
      }
      case 'ArrowUp': {
        const shown = rows();
        this.go(shown[shown.indexOf(row) - 1]);
        return true;
      }
      case 'Home':
        this.go(rows()[0]);
        return true;
      case 'End':
        this.go(rows().at(-1));
        return true;
      case 'ArrowRight':
        if (!entry.is_dir) return true;
        if (isExpanded(row)) {
          this.go(childListOf(row)?.querySelector<HTMLElement>(':scope > li > [role="treeitem"]'));
        } else {
          void this.actions.expand(row);
        }
        return true;
      case 'ArrowLeft':
        if (entry.is_dir && isExpanded(row)) this.actions.collapse(row);
        else this.go(parentRow(row));
        return true;
      case 'Enter':
        if (!entry.is_dir) this.actions.open(row);
        else if (isExpanded(row)) this.actions.collapse(row);
        else void this.actions.expand(row);
        return true;
      case 'F2':
        this.actions.rename(row);
        return true;
      case 'Delete':
        this.actions.trash(row);
        return true;
      default:
        return false;
    }
  }

  private jump(row: HTMLElement, char: string, time: number): boolean {
    const typed = this.typeahead.add(char, time);
    const shown = visibleRows(this.container);
    const names = shown.map((candidate) => rowEntry(candidate)?.name ?? '');
    const found = findByPrefix(names, shown.indexOf(row), typed);
    if (found >= 0) this.go(shown[found]);
    return true;
  }
}

// Moving files and folders by dragging their rows: a drop onto a folder's row
// moves the item into that folder, a drop onto a file's row into the folder
// holding that file, and a drop onto the root folder's name (or the empty
// space below the rows) into the root. The move is the move command's own,
// with its rules and messages. A folder held under the dragged item for a
// moment opens, so an item can be taken deep into the tree.

import { parentFolder, samePath } from '../util/paths';
import { parentRow, rowAt, rowEntry, type Entry } from './sidebar_tree';

/** How long the dragged item must stay over a closed folder before it opens. */
export const OPEN_ON_HOVER_MS = 700;

/** What dragging needs of the sidebar. */
export interface TreeDragSidebar {
  /** The root folder, or null before one is chosen. */
  root(): string | null;
  /** Moves the item into the folder (the move command's own way). */
  move(entry: Entry, destination: string): Promise<unknown>;
  /** Lists a closed folder if need be and shows its contents. */
  expand(row: HTMLElement): Promise<void>;
  isExpanded(row: HTMLElement): boolean;
}

/** Where a drop onto `target` puts the item: the folder, and the element that shows it. */
export function dropPlace(
  target: EventTarget | null,
  tree: HTMLElement,
  rootName: HTMLElement | null,
  root: string | null,
): { folder: string; element: HTMLElement } | null {
  if (root === null) return null;
  const row = rowAt(target, tree);
  const entry = row && rowEntry(row);
  if (row && entry) {
    if (entry.is_dir) return { folder: entry.path, element: row };
    const holder = parentRow(row);
    const folder = holder && rowEntry(holder);
    return folder ? { folder: folder.path, element: holder } : { folder: root, element: rootName ?? tree };
  }
  if (target === tree || (rootName !== null && target instanceof Node && rootName.contains(target))) {
    return { folder: root, element: rootName ?? tree };
  }
  return null;
}

/** True when the item already lies directly in the folder: a drop there asks for nothing. */
export function alreadyIn(entry: Entry, folder: string): boolean {
  return samePath(parentFolder(entry.path), folder);
}

/** How far the pointer must move with the button held before a row is being dragged. */
export const DRAG_THRESHOLD_PX = 5;
/** Near the top or bottom edge of the sidebar, by this much, a drag scrolls it. */
export const SCROLL_EDGE_PX = 24;
/** How far, and how often (ms), a drag at the edge scrolls. */
export const SCROLL_STEP_PX = 12;
export const SCROLL_EVERY_MS = 30;

/**
 * Wires dragging rows of `tree` onto folders, the root's name included. The
 * drag follows the pointer itself rather than the web view's drag and drop,
 * which hands the pointer to the toolkit and leaves the page believing the
 * button is still held after the drop.
 */
export function installTreeDrag(
  tree: HTMLElement,
  rootName: HTMLElement | null,
  sidebar: TreeDragSidebar,
): void {
  let pressed: { row: HTMLElement; entry: Entry; x: number; y: number; pointer: number } | null = null;
  let dragging = false;
  let marked: HTMLElement | null = null;
  let opening: { row: HTMLElement; timer: ReturnType<typeof setTimeout> } | null = null;
  let last = { x: 0, y: 0 };
  let scrolling: { step: number; timer: ReturnType<typeof setInterval> } | null = null;
  const scroller = tree.closest<HTMLElement>('#sidebar') ?? tree;

  const mark = (element: HTMLElement | null): void => {
    if (marked === element) return;
    marked?.classList.remove('drop-target');
    marked = element;
    marked?.classList.add('drop-target');
  };
  const stopOpening = (): void => {
    if (opening) clearTimeout(opening.timer);
    opening = null;
  };
  const openLater = (row: HTMLElement | null): void => {
    if (opening?.row === row) return;
    stopOpening();
    if (!row || sidebar.isExpanded(row)) return;
    opening = {
      row,
      timer: setTimeout(() => {
        opening = null;
        void sidebar.expand(row);
      }, OPEN_ON_HOVER_MS),
    };
  };
  /** Where a drop at the viewport point would put the dragged item, if anywhere new. */
  const placeAt = (x: number, y: number): { folder: string; element: HTMLElement } | null => {
    if (!pressed) return null;
    const place = dropPlace(document.elementFromPoint(x, y), tree, rootName, sidebar.root());
    return place && !alreadyIn(pressed.entry, place.folder) ? place : null;
  };
  /** Marks the drop place under the pointer, and opens a closed folder held there. */
  const follow = (): void => {
    const row = rowAt(document.elementFromPoint(last.x, last.y), tree);
    openLater(row && rowEntry(row)?.is_dir ? row : null);
    mark(placeAt(last.x, last.y)?.element ?? null);
  };
  const stopScrolling = (): void => {
    if (scrolling) clearInterval(scrolling.timer);
    scrolling = null;
  };
  /** Scrolls the sidebar while the pointer stays near its top or bottom edge. */
  const scrollNearEdge = (): void => {
    const box = scroller.getBoundingClientRect();
    let step = 0;
    if (last.y < box.top + SCROLL_EDGE_PX) step = -SCROLL_STEP_PX;
    else if (last.y > box.bottom - SCROLL_EDGE_PX) step = SCROLL_STEP_PX;
    if (scrolling?.step === step) return;
    stopScrolling();
    if (step === 0) return;
    scrolling = {
      step,
      timer: setInterval(() => {
        scroller.scrollTop += step;
        follow();
      }, SCROLL_EVERY_MS),
    };
  };
  const end = (): void => {
    stopScrolling();
    pressed?.row.classList.remove('dragging');
    if (pressed && tree.hasPointerCapture(pressed.pointer)) tree.releasePointerCapture(pressed.pointer);
    pressed = null;
    dragging = false;
    document.documentElement.removeAttribute('data-tree-dragging');
    mark(null);
    stopOpening();
  };

  tree.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || pressed) return;
    const row = rowAt(event.target, tree);
    const entry = row && rowEntry(row);
    if (row && entry) pressed = { row, entry, x: event.clientX, y: event.clientY, pointer: event.pointerId };
  });
  tree.addEventListener('pointermove', (event) => {
    if (!pressed || event.pointerId !== pressed.pointer) return;
    if (!dragging) {
      if (Math.hypot(event.clientX - pressed.x, event.clientY - pressed.y) < DRAG_THRESHOLD_PX) return;
      dragging = true;
      tree.setPointerCapture(pressed.pointer);
      pressed.row.classList.add('dragging');
      document.documentElement.setAttribute('data-tree-dragging', '');
    }
    last = { x: event.clientX, y: event.clientY };
    follow();
    scrollNearEdge();
  });
  tree.addEventListener('pointerup', (event) => {
    if (!pressed || event.pointerId !== pressed.pointer) return;
    if (!dragging) {
      end();
      return;
    }
    const { entry } = pressed;
    const place = placeAt(event.clientX, event.clientY);
    end();
    // The click that ends a drag opens nothing.
    window.addEventListener('click', swallow, { capture: true, once: true });
    setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
    if (place) void sidebar.move(entry, place.folder);
  });
  tree.addEventListener('pointercancel', end);
  tree.addEventListener('lostpointercapture', () => {
    if (dragging) end();
  });
  // Escape drops nothing: the item stays where it was.
  window.addEventListener(
    'keydown',
    (event) => {
      if (!dragging || event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      end();
    },
    true,
  );
  // The web view's own dragging of rows (as text or links) is not wanted.
  tree.addEventListener('dragstart', (event) => event.preventDefault());
}

function swallow(event: Event): void {
  event.preventDefault();
  event.stopPropagation();
}

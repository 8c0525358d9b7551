// The tree is one stop of the Tab key: one row at a time, the active row,
// can be reached with Tab (tabindex 0), every other row only by script
// (tabindex -1). The arrow keys move the focus, and the active row with it.

import { childListOf, parentRow } from './sidebar_tree';

const ROW_SELECTOR = '.tree-dir, .tree-file';

/** The rows the user can see, in the order shown: none inside a collapsed folder. */
export function visibleRows(container: Element): HTMLElement[] {
  const rows: HTMLElement[] = [];
  const walk = (list: Element): void => {
    for (const item of list.children) {
      const row = item.firstElementChild;
      if (!(row instanceof HTMLElement) || !row.matches(ROW_SELECTOR)) continue;
      rows.push(row);
      const children = childListOf(row);
      if (children && children.style.display !== 'none') walk(children);
    }
  };
  for (const list of container.children) {
    if (list.matches('ul.tree')) walk(list);
  }
  return rows;
}

/** The row Tab reaches, if any. */
export function activeRow(container: Element): HTMLElement | null {
  return container.querySelector<HTMLElement>(`:is(${ROW_SELECTOR})[tabindex="0"]`);
}

/** Makes the row the one Tab reaches, and focuses it when asked. */
export function makeActive(container: Element, row: HTMLElement, focus = false): void {
  const before = activeRow(container);
  if (before && before !== row) {
    before.tabIndex = -1;
    before.removeAttribute('aria-selected');
  }
  row.tabIndex = 0;
  row.setAttribute('aria-selected', 'true');
  if (focus) {
    row.focus({ preventScroll: true });
    row.scrollIntoView({ block: 'nearest' });
  }
}

/**
 * Keeps one visible row reachable after the tree changed: the active row
 * while it is still shown, else the nearest shown folder above it, else
 * `preferred`, else the first row. Moves the focus along when it was on a
 * row that is now hidden.
 */
export function settleActiveRow(container: Element, preferred: HTMLElement | null = null): void {
  const rows = visibleRows(container);
  const before = activeRow(container);
  if (before && rows.includes(before)) return;
  let next: HTMLElement | null = null;
  for (let row = before && parentRow(before); row && !next; row = parentRow(row)) {
    if (rows.includes(row)) next = row;
  }
  next ??= preferred && rows.includes(preferred) ? preferred : (rows[0] ?? null);
  const hadFocus = before !== null && before === document.activeElement;
  if (next) makeActive(container, next, hadFocus);
}

// The context menu of the sidebar tree: one menu at a time, fixed at the
// pointer, closed by choosing an item, by any click, by Escape or by opening
// another menu. A menu opened from the keyboard takes the focus: Up, Down,
// Home and End move between its items, Enter chooses one, and Escape gives
// the focus back to where the menu was opened.

import { registerLayer } from './layers';

export interface ContextMenuItem {
  label: string;
  /** A destructive entry, drawn in the danger colour. */
  danger?: boolean;
  onClick: () => void;
}

export interface ContextMenuOptions {
  /** Opened from the keyboard at this element, which gets the focus back on Escape. */
  returnFocusTo?: HTMLElement;
}

let openMenu: HTMLElement | null = null;
let removeLayer: (() => void) | null = null;
let armTimer: ReturnType<typeof setTimeout> | null = null;
let closeOnClick: (() => void) | null = null;

/** Shows a menu of the items with its top-left corner at viewport point (x, y). */
export function showContextMenu(
  x: number,
  y: number,
  items: ContextMenuItem[],
  options: ContextMenuOptions = {},
): void {
  hideContextMenu();

  const menu = document.createElement('div');
  menu.className = 'context-menu';
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;
  for (const item of items) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = item.label;
    if (item.danger) button.classList.add('danger');
    button.addEventListener('click', () => {
      hideContextMenu();
      item.onClick();
    });
    menu.append(button);
  }

  document.body.append(menu);
  openMenu = menu;
  const opener = options.returnFocusTo;
  removeLayer = registerLayer(() => {
    hideContextMenu();
    // After the Escape key's own handling, which gives the editor the focus.
    if (opener) queueMicrotask(() => opener.focus());
  });
  if (opener) takeKeyboard(menu);

  // Armed only after the current event is over, so the click that opened
  // the menu does not close it again.
  armTimer = setTimeout(() => {
    armTimer = null;
    const listener = (): void => hideContextMenu();
    closeOnClick = () => document.removeEventListener('click', listener);
    document.addEventListener('click', listener, { once: true });
  }, 0);
}

function takeKeyboard(menu: HTMLElement): void {
  const buttons = [...menu.querySelectorAll('button')];
  buttons[0]?.focus();
  menu.addEventListener('keydown', (event) => {
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const last = buttons.length - 1;
    const next: Record<string, number> = {
      ArrowDown: at >= last ? 0 : at + 1,
      ArrowUp: at <= 0 ? last : at - 1,
      Home: 0,
      End: last,
    };
    const index = next[event.key];
    if (index === undefined || event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    buttons[index]?.focus();
  });
}

/** Removes the open context menu, if any. */
export function hideContextMenu(): void {
  if (armTimer !== null) clearTimeout(armTimer);
  armTimer = null;
  closeOnClick?.();
  closeOnClick = null;
  removeLayer?.();
  removeLayer = null;
  openMenu?.remove();
  openMenu = null;
}

// The context menu of the sidebar tree: one menu at a time, fixed at the
// pointer, closed by choosing an item, by any click, by Escape or by opening
// another menu.

import { registerLayer } from './layers';

export interface ContextMenuItem {
  label: string;
  /** A destructive entry, drawn in the danger colour. */
  danger?: boolean;
  onClick: () => void;
}

let openMenu: HTMLElement | null = null;
let removeLayer: (() => void) | null = null;
let armTimer: ReturnType<typeof setTimeout> | null = null;
let closeOnClick: (() => void) | null = null;

/** Shows a menu of the items with its top-left corner at viewport point (x, y). */
export function showContextMenu(x: number, y: number, items: ContextMenuItem[]): void {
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
  removeLayer = registerLayer(hideContextMenu);

  // Armed only after the current event is over, so the click that opened
  // the menu does not close it again.
  armTimer = setTimeout(() => {
    armTimer = null;
    const listener = (): void => hideContextMenu();
    closeOnClick = () => document.removeEventListener('click', listener);
    document.addEventListener('click', listener, { once: true });
  }, 0);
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

// The page's own menu bar: five menus generated from the command table, driven
// by mouse or entirely by keyboard (Alt pressed and released alone opens "Файл").

import { NATIVE_DIALOG_EVENT } from '../host/bridge';
import { hasBlockingLayer, registerLayer } from '../ui/layers';
import {
  commandLabel,
  commandTable,
  runCommand,
  sectionTitles,
  type CommandEntry,
  type Section,
} from './commands';

interface MenuItem {
  entry: CommandEntry;
  label: HTMLElement;
  accel: HTMLElement;
}

let menubar: HTMLElement | null = null;
let registry: MenuItem[] = [];
let openSectionElement: HTMLElement | null = null;
let removeLayer: (() => void) | null = null;
let highlighted: HTMLElement | null = null;
let openSubmenuItem: HTMLElement | null = null;
let altAlone = false;
let listenersInstalled = false;

function sectionElements(): HTMLElement[] {
  return menubar ? [...menubar.querySelectorAll<HTMLElement>(':scope > .menu-section')] : [];
}

/** Submenus read afresh each time their menu opens. */
let liveSubmenus: { entry: CommandEntry; submenu: HTMLElement }[] = [];

function separator(): HTMLElement {
  const sep = document.createElement('div');
  sep.className = 'menu-sep';
  return sep;
}

function fillSubmenu(submenu: HTMLElement, entries: readonly CommandEntry[]): void {
  submenu.replaceChildren();
  for (const child of entries) {
    if (child.separatorBefore) submenu.append(separator());
    submenu.append(buildItem(child, 'menu-subitem'));
  }
}

/** Reads the live submenus inside `element` again; the items they had are forgotten. */
function refreshLiveSubmenus(element: HTMLElement): void {
  const inside = liveSubmenus.filter(({ submenu }) => element.contains(submenu));
  if (inside.length === 0) return;
  for (const { entry, submenu } of inside) fillSubmenu(submenu, entry.submenu ?? []);
  registry = registry.filter(({ label }) => label.isConnected);
}

function buildItem(entry: CommandEntry, className: string): HTMLElement {
  const item = document.createElement('div');
  item.className = className;
  item.dataset.command = entry.id;
  const label = document.createElement('span');
  label.className = 'menu-item-label';
  const accel = document.createElement('span');
  accel.className = 'menu-item-accel';
  item.append(label, accel);
  registry.push({ entry, label, accel });

  if (entry.submenu) {
    item.classList.add('has-submenu');
    const submenu = document.createElement('div');
    submenu.className = 'menu-submenu';
    fillSubmenu(submenu, entry.submenu);
    if (entry.liveSubmenu) liveSubmenus.push({ entry, submenu });
    item.append(submenu);
  } else {
    item.addEventListener('click', (event) => {
      event.stopPropagation();
      closeMenus();
      runCommand(entry.id);
    });
  }
  return item;
}

function buildSection(section: Section, title: string, table: readonly CommandEntry[]): HTMLElement {
  const element = document.createElement('div');
  element.className = 'menu-section';
  element.dataset.section = section;
  const titleElement = document.createElement('div');
  titleElement.className = 'menu-title';
  titleElement.textContent = title;
  const dropdown = document.createElement('div');
  dropdown.className = 'menu-dropdown';
  for (const entry of table) {
    if (entry.section !== section) continue;
    if (entry.separatorBefore) dropdown.append(separator());
    dropdown.append(buildItem(entry, 'menu-item'));
  }
  element.append(titleElement, dropdown);

  titleElement.addEventListener('click', (event) => {
    event.stopPropagation();
    if (hasBlockingLayer()) return;
    if (openSectionElement === element) closeMenus();
    else openSection(element);
  });
  titleElement.addEventListener('mouseenter', () => {
    if (openSectionElement && openSectionElement !== element) openSection(element);
  });
  return element;
}

/** Shows the current label and first accelerator of every menu item. */
export function refreshMenuLabels(): void {
  for (const { entry, label, accel } of registry) {
    label.textContent = commandLabel(entry);
    accel.textContent = entry.displayAccels?.[0] ?? entry.accels[0] ?? '';
  }
}

function setHighlight(item: HTMLElement | null): void {
  highlighted?.classList.remove('active');
  highlighted = item;
  item?.classList.add('active');
}

function openSubmenu(item: HTMLElement): void {
  closeSubmenu();
  openSubmenuItem = item;
  item.classList.add('open');
  setHighlight(item.querySelector<HTMLElement>('.menu-subitem'));
}

function closeSubmenu(): void {
  const item = openSubmenuItem;
  if (!item) return;
  item.classList.remove('open');
  openSubmenuItem = null;
  setHighlight(item);
}

function openSection(element: HTMLElement): void {
  if (hasBlockingLayer()) return;
  closeSubmenu();
  refreshLiveSubmenus(element);
  refreshMenuLabels();
  setHighlight(null);
  if (openSectionElement && openSectionElement !== element) openSectionElement.classList.remove('open');
  if (!openSectionElement) removeLayer = registerLayer(closeMenus, { blocking: false });
  openSectionElement = element;
  element.classList.add('open');
}

/** Opens the menu of this section, as a click on its title would. */
export function openMenuSection(section: Section): void {
  const element = sectionElements().find((candidate) => candidate.dataset.section === section);
  if (element) openSection(element);
}

/** The open section, if any. */
export function openMenuSectionId(): Section | null {
  return (openSectionElement?.dataset.section as Section | undefined) ?? null;
}

export function closeMenus(): void {
  if (openSubmenuItem) {
    openSubmenuItem.classList.remove('open');
    openSubmenuItem = null;
  }
  openSectionElement?.classList.remove('open');
  openSectionElement = null;
  setHighlight(null);
  const remove = removeLayer;
  removeLayer = null;
  remove?.();
}

function openNeighbourSection(step: 1 | -1): void {
  const sections = sectionElements();
  if (!openSectionElement || sections.length === 0) return;
  const index = sections.indexOf(openSectionElement);
  openSection(sections[(index + step + sections.length) % sections.length]);
}

function moveHighlight(items: HTMLElement[], step: 1 | -1): void {
  if (items.length === 0) return;
  const index = highlighted ? items.indexOf(highlighted) : -1;
  if (index < 0) setHighlight(step === 1 ? items[0] : items[items.length - 1]);
  else setHighlight(items[(index + step + items.length) % items.length]);
}

function sectionItems(): HTMLElement[] {
  return openSectionElement
    ? [...openSectionElement.querySelectorAll<HTMLElement>(':scope > .menu-dropdown > .menu-item')]
    : [];
}

function submenuItems(): HTMLElement[] {
  return openSubmenuItem
    ? [...openSubmenuItem.querySelectorAll<HTMLElement>(':scope > .menu-submenu > .menu-subitem')]
    : [];
}

function runItem(item: HTMLElement): void {
  const id = item.dataset.command;
  closeMenus();
  if (id) runCommand(id);
}

function pressEnter(): void {
  if (openSubmenuItem) {
    const item = highlighted;
    if (!item || !item.classList.contains('menu-subitem')) return;
    closeSubmenu();
    runItem(item);
    return;
  }
  if (!highlighted) return;
  if (highlighted.classList.contains('has-submenu')) openSubmenu(highlighted);
  else runItem(highlighted);
}

/** The menu's key handling while a section is open; runs before the command table's. */
export function handleMenuKey(event: KeyboardEvent): void {
  if (!openSectionElement) return;
  const inSubmenu = openSubmenuItem !== null;
  switch (event.key) {
    case 'ArrowLeft':
      if (inSubmenu) closeSubmenu();
      else openNeighbourSection(-1);
      break;
    case 'ArrowRight':
      if (!inSubmenu && highlighted?.classList.contains('has-submenu')) openSubmenu(highlighted);
      else openNeighbourSection(1);
      break;
    case 'ArrowDown':
      moveHighlight(inSubmenu ? submenuItems() : sectionItems(), 1);
      break;
    case 'ArrowUp':
      moveHighlight(inSubmenu ? submenuItems() : sectionItems(), -1);
      break;
    case 'Enter':
      pressEnter();
      break;
    case 'Escape':
      if (inSubmenu) closeSubmenu();
      else closeMenus();
      event.stopImmediatePropagation();
      break;
    default:
      return;
  }
  // The key belongs to the menu: neither the browser nor the editor acts on it.
  event.preventDefault();
  event.stopPropagation();
}

function handleAltDown(event: KeyboardEvent): void {
  altAlone = event.key === 'Alt';
}

function handleAltUp(event: KeyboardEvent): void {
  if (event.key !== 'Alt' || !altAlone) return;
  altAlone = false;
  if (document.documentElement.dataset.fullscreen === 'on' || hasBlockingLayer()) return;
  openMenuSection('file');
}

/** Pressing a mouse button on the menus never moves focus away from the editor or a field. */
function keepFocusOnPress(event: MouseEvent): void {
  event.preventDefault();
}

function installListeners(): void {
  if (listenersInstalled) return;
  listenersInstalled = true;
  document.addEventListener('keydown', handleMenuKey, true);
  document.addEventListener('keydown', handleAltDown, true);
  document.addEventListener('keyup', handleAltUp, true);
  document.addEventListener(
    'mousedown',
    () => {
      altAlone = false;
    },
    true,
  );
  window.addEventListener('blur', () => {
    altAlone = false;
  });
  // A native dialog comes up over the page (also from a shortcut pressed while
  // a menu is open): the menu does not stay drawn behind it.
  window.addEventListener(NATIVE_DIALOG_EVENT, closeMenus);
  document.addEventListener(
    'click',
    (event) => {
      if (!openSectionElement) return;
      if (menubar && event.target instanceof Node && menubar.contains(event.target)) return;
      closeMenus();
    },
    true,
  );
}

/** Builds the menu bar into `menubar` and installs the menu's page-wide listeners. */
export function initMenuBar(table: readonly CommandEntry[] = commandTable): void {
  closeMenus();
  menubar = document.getElementById('menubar');
  if (!menubar) return;
  menubar.replaceChildren();
  registry = [];
  liveSubmenus = [];
  openSubmenuItem = null;
  highlighted = null;
  altAlone = false;
  for (const [section, title] of sectionTitles) menubar.append(buildSection(section, title, table));
  refreshMenuLabels();
  menubar.addEventListener('mousedown', keepFocusOnPress);
  installListeners();
}

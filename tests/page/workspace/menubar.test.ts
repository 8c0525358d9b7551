import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from './fake_host';
import { beforeNativeDialog, dialog } from '../../../page/host/bridge';
import { closeTopLayer, hasBlockingLayer, registerLayer } from '../../../page/ui/layers';
import { watchDocumentOperations } from './document_operations';
import * as commands from '../../../page/workspace/commands';
import type { CommandEntry } from '../../../page/workspace/commands';
import { installKeyboardHook } from '../../../page/workspace/keyboard';
import { closeMenus, initMenuBar, openMenuSectionId } from '../../../page/workspace/menubar';

const lifecycle = watchDocumentOperations();

// The menu runs every item through the command runner; watching it shows which
// id ran, also for the test table's entries that the real table lacks.
vi.mock('../../../page/workspace/commands', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../../page/workspace/commands')>();
  return { ...actual, runCommand: vi.fn(actual.runCommand) };
});

function ranIds(): string[] {
  return vi.mocked(commands.runCommand).mock.calls.map(([id]) => id);
}

let menubar: HTMLElement;

function key(
  type: 'keydown' | 'keyup',
  keyName: string,
  code = keyName,
  mods: KeyboardEventInit = {},
): KeyboardEvent {
  const event = new KeyboardEvent(type, { key: keyName, code, bubbles: true, cancelable: true, ...mods });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}

function tap(keyName: string): KeyboardEvent {
  return key('keydown', keyName);
}

function altAlone(): void {
  key('keydown', 'Alt', 'AltLeft', { altKey: true });
  key('keyup', 'Alt', 'AltLeft');
}

function section(id: string): HTMLElement {
  return menubar.querySelector<HTMLElement>(`.menu-section[data-section="${id}"]`)!;
}

function item(id: string): HTMLElement {
  return menubar.querySelector<HTMLElement>(`[data-command="${id}"]`)!;
}

function activeLabel(): string | null {
  return menubar.querySelector('.active .menu-item-label')?.textContent ?? null;
}

function openSections(): string[] {
  return [...menubar.querySelectorAll<HTMLElement>('.menu-section.open')].map((s) => s.dataset.section!);
}

const testTable: CommandEntry[] = [
  {
    id: 'first',
    label: 'First',
    section: 'file',
    accels: ['Ctrl+J'],
    scope: 'app',
  },
  {
    id: 'export',
    label: 'Экспорт',
    section: 'file',
    accels: [],
    scope: 'app',
    submenu: [
      { id: 'export.html', label: 'HTML', accels: [], scope: 'app' },
      { id: 'export.pdf', label: 'PDF', accels: [], scope: 'app' },
    ],
  },
  {
    id: 'last',
    label: 'Last',
    section: 'file',
    accels: [],
    scope: 'app',
    separatorBefore: true,
  },
  { id: 'other', label: 'Other', section: 'edit', accels: [], scope: 'app' },
];

beforeAll(() => {
  menubar = document.createElement('nav');
  menubar.id = 'menubar';
  document.body.append(menubar);
  initMenuBar();
  installKeyboardHook();
});

beforeEach(() => {
  vi.clearAllMocks();
  installFakeHost((cmd) => (cmd === 'window.is_fullscreen' ? false : null));
  document.documentElement.removeAttribute('data-fullscreen');
  document.documentElement.removeAttribute('data-width');
});

afterEach(() => {
  closeMenus();
  while (closeTopLayer());
  for (const overlay of document.querySelectorAll('.modal-overlay')) overlay.remove();
  initMenuBar();
});

describe('building', () => {
  it('builds the five sections in order with their titles', () => {
    const titles = [...menubar.querySelectorAll('.menu-section')].map((s) => [
      (s as HTMLElement).dataset.section,
      s.querySelector('.menu-title')!.textContent,
    ]);
    expect(titles).toEqual([
      ['file', 'Файл'],
      ['edit', 'Правка'],
      ['view', 'Вид'],
      ['format', 'Формат'],
      ['help', 'Справка'],
    ]);
  });

  it('lists the entries of each section in table order with one accelerator', () => {
    const items = [...section('file').querySelectorAll('.menu-item')].map((el) => [
      el.querySelector('.menu-item-label')!.textContent,
      el.querySelector('.menu-item-accel')!.textContent,
    ]);
    expect(items[0]).toEqual(['Создать', 'Ctrl+N']);
    expect(items.at(-1)).toEqual(['Выход', 'Ctrl+Q']);
    expect(item('redo').querySelector('.menu-item-accel')!.textContent).toBe('Ctrl+Y');
    expect(item('heading1').querySelector('.menu-item-accel')!.textContent).toBe('Ctrl+Alt+1');
    expect(item('indentMore').querySelector('.menu-item-accel')!.textContent).toBe('Tab');
    expect(item('toggleWidth').querySelector('.menu-item-accel')!.textContent).toBe('');
    expect(menubar.querySelector('[data-command="escape"]')).toBeNull();
  });

  it('builds submenus and separators', () => {
    initMenuBar(testTable);
    const exportItem = item('export');
    expect(exportItem.className).toBe('menu-item has-submenu');
    const subitems = [...exportItem.querySelectorAll(':scope > .menu-submenu > .menu-subitem')];
    expect(subitems.map((s) => (s as HTMLElement).dataset.command)).toEqual(['export.html', 'export.pdf']);
    expect(item('last').previousElementSibling?.className).toBe('menu-sep');
  });

  it('stops without a menubar element', () => {
    menubar.id = 'elsewhere';
    try {
      expect(() => initMenuBar()).not.toThrow();
    } finally {
      menubar.id = 'menubar';
    }
  });

  it('keeps focus where it is when the menus are pressed', () => {
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    section('file').querySelector('.menu-title')!.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
  });
});

describe('mouse', () => {
  function click(element: Element): void {
    element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  }

  it('a title click toggles its section and registers a non-blocking layer', () => {
    const title = section('edit').querySelector('.menu-title')!;
    click(title);
    expect(openSections()).toEqual(['edit']);
    expect(hasBlockingLayer()).toBe(false);
    click(title);
    expect(openSections()).toEqual([]);
    expect(closeTopLayer()).toBe(false);
  });

  it('entering another title while open switches sections', () => {
    click(section('file').querySelector('.menu-title')!);
    section('view').querySelector('.menu-title')!.dispatchEvent(new MouseEvent('mouseenter'));
    expect(openSections()).toEqual(['view']);
    closeMenus();
    section('edit').querySelector('.menu-title')!.dispatchEvent(new MouseEvent('mouseenter'));
    expect(openSections()).toEqual([]);
  });

  it('an item click closes the menus and runs the entry', () => {
    click(section('file').querySelector('.menu-title')!);
    click(item('new'));
    expect(openSections()).toEqual([]);
    expect(lifecycle.closeDocument).toHaveBeenCalledOnce();
  });

  it('a submenu item runs; the item that holds it does nothing', () => {
    initMenuBar(testTable);
    click(section('file').querySelector('.menu-title')!);
    click(item('export'));
    expect(openSections()).toEqual(['file']);
    click(item('export.pdf'));
    expect(ranIds()).toEqual(['export.pdf']);
    expect(openSections()).toEqual([]);
  });

  it('a click outside the menu bar closes it', () => {
    click(section('file').querySelector('.menu-title')!);
    click(document.body);
    expect(openSections()).toEqual([]);
  });

  it('titles do not open over a blocking dialog', () => {
    registerLayer(() => undefined, { blocking: true });
    click(section('file').querySelector('.menu-title')!);
    expect(openSections()).toEqual([]);
  });
});

describe('Alt alone', () => {
  it('opens "Файл" with nothing highlighted; ArrowDown, Enter creates a document', () => {
    altAlone();
    expect(openMenuSectionId()).toBe('file');
    expect(activeLabel()).toBeNull();
    tap('ArrowDown');
    expect(activeLabel()).toBe('Создать');
    const enter = tap('Enter');
    expect(enter.defaultPrevented).toBe(true);
    expect(openSections()).toEqual([]);
    expect(lifecycle.closeDocument).toHaveBeenCalledOnce();
  });

  it('Alt held with another key does not open the menu', () => {
    key('keydown', 'Alt', 'AltLeft', { altKey: true });
    key('keydown', 'f', 'KeyF', { altKey: true });
    key('keyup', 'f', 'KeyF', { altKey: true });
    key('keyup', 'Alt', 'AltLeft');
    expect(openMenuSectionId()).toBeNull();
  });

  it('a mouse press or losing the window focus cancels it', () => {
    key('keydown', 'Alt', 'AltLeft', { altKey: true });
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    key('keyup', 'Alt', 'AltLeft');
    key('keydown', 'Alt', 'AltLeft', { altKey: true });
    window.dispatchEvent(new Event('blur'));
    key('keyup', 'Alt', 'AltLeft');
    expect(openMenuSectionId()).toBeNull();
  });

  it('does nothing in fullscreen or over a dialog', () => {
    document.documentElement.setAttribute('data-fullscreen', 'on');
    altAlone();
    expect(openMenuSectionId()).toBeNull();
    document.documentElement.setAttribute('data-fullscreen', 'off');
    registerLayer(() => undefined, { blocking: true });
    altAlone();
    expect(openMenuSectionId()).toBeNull();
  });

  it('pressed again while a menu is open, re-opens "Файл"', () => {
    altAlone();
    tap('ArrowRight');
    tap('ArrowDown');
    altAlone();
    expect(openSections()).toEqual(['file']);
    expect(activeLabel()).toBeNull();
  });
});

describe('keyboard while open', () => {
  it('ArrowLeft and ArrowRight move between sections, wrapping', () => {
    altAlone();
    tap('ArrowLeft');
    expect(openSections()).toEqual(['help']);
    tap('ArrowRight');
    expect(openSections()).toEqual(['file']);
    tap('ArrowRight');
    expect(openSections()).toEqual(['edit']);
  });

  it('ArrowDown and ArrowUp wrap around the items', () => {
    altAlone();
    tap('ArrowUp');
    expect(activeLabel()).toBe('Выход');
    tap('ArrowDown');
    expect(activeLabel()).toBe('Создать');
    tap('ArrowUp');
    expect(activeLabel()).toBe('Выход');
    tap('ArrowUp');
    expect(activeLabel()).toBe('Закрыть файл');
  });

  it('Enter without a highlight does nothing', () => {
    altAlone();
    tap('Enter');
    expect(openSections()).toEqual(['file']);
    expect(lifecycle.closeDocument).not.toHaveBeenCalled();
  });

  it('Escape closes the menu and never reaches the escape command', async () => {
    const calls = installFakeHost(() => false);
    altAlone();
    const later = vi.fn();
    document.addEventListener('keydown', later, true);
    const escape = tap('Escape');
    document.removeEventListener('keydown', later, true);
    expect(escape.defaultPrevented).toBe(true);
    expect(later).not.toHaveBeenCalled();
    expect(openSections()).toEqual([]);
    await Promise.resolve();
    expect(calls).toEqual([]);
  });

  it('other shortcuts keep working while a menu is open', () => {
    altAlone();
    const save = key('keydown', 's', 'KeyS', { ctrlKey: true });
    expect(save.defaultPrevented).toBe(true);
    expect(lifecycle.saveDocument).toHaveBeenCalledOnce();
  });

  it.each([
    ['the open dialog', () => dialog.open({ directory: true })],
    ['the save dialog', () => dialog.save({})],
    ['printing', () => beforeNativeDialog()],
  ])('a menu left open by a shortcut closes before %s comes up, and its layer goes', async (_what, ask) => {
    altAlone();
    expect(openSections()).toEqual(['file']);
    const asked = ask();
    expect(openSections()).toEqual([]);
    expect(closeTopLayer()).toBe(false);
    await asked;
  });

  it('keys are left alone while no menu is open', () => {
    expect(tap('ArrowDown').defaultPrevented).toBe(false);
    expect(tap('Enter').defaultPrevented).toBe(false);
  });

  it('the submenu opens, closes and runs from the keyboard', () => {
    initMenuBar(testTable);
    altAlone();
    tap('ArrowDown');
    tap('ArrowDown');
    expect(activeLabel()).toBe('Экспорт');
    tap('ArrowRight');
    expect(item('export').classList.contains('open')).toBe(true);
    expect(activeLabel()).toBe('HTML');
    tap('ArrowUp');
    expect(activeLabel()).toBe('PDF');
    tap('ArrowDown');
    expect(activeLabel()).toBe('HTML');
    tap('ArrowLeft');
    expect(item('export').classList.contains('open')).toBe(false);
    expect(activeLabel()).toBe('Экспорт');
    expect(openSections()).toEqual(['file']);
    tap('ArrowRight');
    tap('ArrowDown');
    tap('Enter');
    expect(ranIds()).toEqual(['export.pdf']);
    expect(openSections()).toEqual([]);
    expect(menubar.querySelectorAll('.open, .active')).toHaveLength(0);
  });

  it('Enter on the submenu item opens it; Escape closes only the submenu', () => {
    initMenuBar(testTable);
    altAlone();
    tap('ArrowDown');
    tap('ArrowDown');
    tap('Enter');
    expect(item('export').classList.contains('open')).toBe(true);
    tap('Escape');
    expect(item('export').classList.contains('open')).toBe(false);
    expect(activeLabel()).toBe('Экспорт');
    expect(openSections()).toEqual(['file']);
  });

  it('ArrowRight from an open submenu opens the next section', () => {
    initMenuBar(testTable);
    altAlone();
    tap('ArrowDown');
    tap('ArrowDown');
    tap('ArrowRight');
    tap('ArrowRight');
    expect(openSections()).toEqual(['edit']);
    expect(menubar.querySelectorAll('.has-submenu.open')).toHaveLength(0);
    expect(activeLabel()).toBeNull();
  });

  it('the layer stack closing the menu clears its state', () => {
    initMenuBar(testTable);
    altAlone();
    tap('ArrowDown');
    tap('ArrowDown');
    tap('ArrowRight');
    expect(closeTopLayer()).toBe(true);
    expect(menubar.querySelectorAll('.open, .active')).toHaveLength(0);
    expect(openMenuSectionId()).toBeNull();
  });
});

describe('labels', () => {
  it('the Вид menu shows the current width and theme each time it opens', () => {
    const texts = () =>
      [item('toggleWidth'), item('cycleTheme')].map(
        (el) => el.querySelector('.menu-item-label')!.textContent,
      );
    section('view')
      .querySelector('.menu-title')!
      .dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(texts()).toEqual(['Ширина текста: колонкой', 'Тема: системная']);
    item('toggleWidth').dispatchEvent(new MouseEvent('click', { bubbles: true }));
    section('view')
      .querySelector('.menu-title')!
      .dispatchEvent(new MouseEvent('click', { bubbles: true }));
    item('cycleTheme').dispatchEvent(new MouseEvent('click', { bubbles: true }));
    altAlone();
    tap('ArrowRight');
    tap('ArrowRight');
    expect(openSections()).toEqual(['view']);
    expect(texts()).toEqual(['Ширина текста: во всю ширину', 'Тема: светлая']);
  });
});

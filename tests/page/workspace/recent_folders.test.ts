import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, settle, type HostCall } from './fake_host';
import { closeTopLayer } from '../../../page/ui/layers';
import { closeMenus, initMenuBar } from '../../../page/workspace/menubar';
import {
  RECENT_FOLDERS_KEY,
  RECENT_FOLDERS_LIMIT,
  addRecentFolder,
  clearRecentFolders,
  folderGoneText,
  openRecentFolder,
  parseRecentFolders,
  readRecentFolders,
  removeRecentFolder,
} from '../../../page/workspace/recent_folders';
import * as sidebar from '../../../page/workspace/sidebar';

vi.mock('../../../page/workspace/sidebar', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../../page/workspace/sidebar')>();
  return { ...actual, setSidebarRoot: vi.fn(async () => undefined) };
});

/** Folders that exist for the fake host; anything else is gone. */
let folders: Set<string>;
let calls: HostCall[];

function toast(): string | null {
  const element = document.getElementById('toast');
  return element && !element.hidden ? element.textContent : null;
}

beforeEach(() => {
  document.body.innerHTML = '<div id="toast" hidden></div>';
  localStorage.clear();
  vi.mocked(sidebar.setSidebarRoot).mockClear();
  folders = new Set();
  calls = installFakeHost((cmd, args) => {
    if (cmd !== 'stat_path') return null;
    const path = String(args.path);
    if (folders.has(path)) return { size: 4096, is_dir: true };
    if (path.endsWith('.md')) return { size: 10, is_dir: false };
    throw `Cannot stat ${path}: No such file or directory (os error 2)`;
  });
});

describe('the stored list', () => {
  it.each([
    [null, []],
    ['', []],
    ['{"a":1}', []],
    ['["/n", 3, null, "", "/n/", "/m//x"]', ['/n', '/m/x']],
  ])('%j reads as %j', (text, list) => {
    expect(parseRecentFolders(text)).toEqual(list);
  });

  it('puts the newest first, once, and keeps no more than the limit', () => {
    for (let i = 0; i < RECENT_FOLDERS_LIMIT + 3; i++) addRecentFolder(`/f${i}`);
    addRecentFolder('/f5/');
    const list = readRecentFolders();
    expect(list).toHaveLength(RECENT_FOLDERS_LIMIT);
    expect(list.slice(0, 3)).toEqual(['/f5', '/f12', '/f11']);
    expect(list).not.toContain('/f2');
    removeRecentFolder('/f12');
    expect(readRecentFolders().slice(0, 2)).toEqual(['/f5', '/f11']);
    clearRecentFolders();
    expect(readRecentFolders()).toEqual([]);
    expect(localStorage.getItem(RECENT_FOLDERS_KEY)).toBe('[]');
  });
});

describe('choosing a listed folder', () => {
  it('roots the sidebar at a folder that is there', async () => {
    folders.add('/notes');
    addRecentFolder('/notes');
    await openRecentFolder('/notes', sidebar.setSidebarRoot);
    expect(sidebar.setSidebarRoot).toHaveBeenCalledWith('/notes');
    expect(readRecentFolders()).toEqual(['/notes']);
    expect(toast()).toBeNull();
  });

  it.each([
    ['gone', '/gone'],
    ['a file now', '/notes.md'],
  ])('drops a folder that is %s, with a message, and roots nothing', async (_label, path) => {
    addRecentFolder('/kept');
    addRecentFolder(path);
    await openRecentFolder(path, sidebar.setSidebarRoot);
    expect(sidebar.setSidebarRoot).not.toHaveBeenCalled();
    expect(readRecentFolders()).toEqual(['/kept']);
    expect(toast()).toBe(folderGoneText(path));
  });
});

describe('the File menu', () => {
  const submenu = () =>
    [...document.querySelectorAll<HTMLElement>('[data-command="recentFolders"] > .menu-submenu > *')].map(
      (e) => (e.classList.contains('menu-sep') ? '—' : `${e.dataset.command}: ${e.textContent}`),
    );
  const openFile = () =>
    document
      .querySelector('.menu-section[data-section="file"] .menu-title')!
      .dispatchEvent(new MouseEvent('click', { bubbles: true }));

  beforeEach(() => {
    document.body.insertAdjacentHTML('beforeend', '<nav id="menubar"></nav>');
    initMenuBar();
  });

  afterEach(() => {
    closeMenus();
    while (closeTopLayer());
  });

  it('lists the folders as they are when the menu opens, the newest first, then the entry that clears them', async () => {
    openFile();
    expect(submenu()).toEqual(['recentFolders.none: Нет недавних папок']);
    closeMenus();
    addRecentFolder('/old');
    addRecentFolder('/new');
    openFile();
    expect(submenu()).toEqual([
      'recentFolders.1: /new',
      'recentFolders.2: /old',
      '—',
      'recentFolders.clear: Очистить список',
    ]);

    folders.add('/old');
    document.querySelector<HTMLElement>('[data-command="recentFolders.2"]')!.click();
    await settle();
    await settle();
    expect(calls.filter((c) => c.cmd === 'stat_path').map((c) => c.args.path)).toEqual(['/old']);
    expect(sidebar.setSidebarRoot).toHaveBeenCalledWith('/old');

    openFile();
    document.querySelector<HTMLElement>('[data-command="recentFolders.clear"]')!.click();
    expect(readRecentFolders()).toEqual([]);
    openFile();
    expect(submenu()).toEqual(['recentFolders.none: Нет недавних папок']);
  });
});

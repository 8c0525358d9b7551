import { beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { settle } from './sidebar_fixture';

const host = vi.hoisted(() => ({ gone: new Set<string>(), toast: vi.fn() }));

vi.mock('../../../page/host/bridge', () => ({
  invoke: async (command: string, args: { path: string }) => {
    if (command !== 'stat_path') throw `unexpected ${command}`;
    if (host.gone.has(args.path)) throw `Cannot stat ${args.path}: No such file or directory (os error 2)`;
    return { size: 1, is_dir: false };
  },
}));

vi.mock('../../../page/ui/toast', () => ({ showToast: host.toast }));

const KEY = 'quiltpad.recentFiles';
let recent: typeof import('../../../page/workspace/recent_files');
let open: Mock<(path: string) => Promise<void>>;

const stored = () => JSON.parse(localStorage.getItem(KEY)!);
const container = () => document.getElementById('sidebar-recent')!;
const items = () => [...container().querySelectorAll<HTMLButtonElement>('.recent-list .recent-item')];

beforeEach(async () => {
  vi.resetModules();
  host.gone.clear();
  host.toast.mockReset();
  localStorage.clear();
  document.body.innerHTML = '<div id="sidebar-recent"></div>';
  recent = await import('../../../page/workspace/recent_files');
  open = vi.fn(async () => undefined);
  recent.initRecentFiles(container(), open);
});

describe('reading the stored list', () => {
  it.each([
    [null, []],
    ['', []],
    ['not json', []],
    ['{"a": 1}', []],
    ['"/n/a.md"', []],
    ['null', []],
    ['["/n/a.md", 3, null, {"p": 1}, ["/x"], "/n/b.md"]', ['/n/a.md', '/n/b.md']],
    // Spellings of one path read as one entry, in normal form.
    ['["/n//a.md", "/n/x/../a.md", "/n/./b.md/"]', ['/n/a.md', '/n/b.md']],
    [
      JSON.stringify([1, ...Array.from({ length: 12 }, (_, i) => `/n/${i}.md`)]),
      [0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((i) => `/n/${i}.md`),
    ],
  ])('%j reads as %j', (text, list) => {
    expect(recent.parseRecentFiles(text)).toEqual(list);
  });

  it('lets the next addition overwrite malformed storage', () => {
    localStorage.setItem(KEY, '{broken');
    recent.addRecentFile('/n/a.md');
    expect(stored()).toEqual(['/n/a.md']);
  });
});

describe('adding and removing', () => {
  it('puts the newest first without duplicates and keeps ten', () => {
    for (const path of ['/a', '/b', '/a']) recent.addRecentFile(path);
    expect(stored()).toEqual(['/a', '/b']);

    for (let i = 1; i <= 11; i++) recent.addRecentFile(`/f${i}`);
    expect(stored()).toEqual(Array.from({ length: 10 }, (_, i) => `/f${11 - i}`));
    recent.removeRecentFile('/f5');
    expect(stored()).not.toContain('/f5');
    expect(items()).toHaveLength(9);
    // Another spelling of a listed path moves it rather than adding it twice.
    recent.addRecentFile('/x/../f3');
    expect(stored().slice(0, 2)).toEqual(['/f3', '/f11']);
    recent.removeRecentFile('//f3/');
    expect(stored()).not.toContain('/f3');
  });
});

describe('the rendered list', () => {
  it('shows nothing at all while empty', () => {
    recent.renderRecentFiles();
    expect(container().childElementCount).toBe(0);
    recent.addRecentFile('/n/a.md');
    recent.removeRecentFile('/n/a.md');
    expect(container().childElementCount).toBe(0);
  });

  it('shows a header with the toggle and one entry per path, named by the last segment', () => {
    localStorage.setItem(KEY, JSON.stringify(['/n/notes/plan.md', 'C:\\docs\\idea.md', '/n/dir/']));
    recent.renderRecentFiles();
    const header = container().querySelector('.recent-header')!;
    const toggle = header.querySelector<HTMLButtonElement>('.recent-toggle')!;
    expect(header.textContent).toBe('Недавние▾');
    expect(toggle.getAttribute('aria-label')).toBe('Свернуть недавние');
    expect(items().map((item) => [item.textContent, item.title])).toEqual([
      ['plan.md', '/n/notes/plan.md'],
      ['idea.md', 'C:\\docs\\idea.md'],
      ['dir', '/n/dir'],
    ]);
  });

  it('collapses and expands with the toggle, and every render starts expanded', () => {
    recent.addRecentFile('/n/a.md');
    const toggle = () => container().querySelector<HTMLButtonElement>('.recent-toggle')!;
    const list = () => container().querySelector<HTMLElement>('.recent-list')!;
    toggle().click();
    expect([list().hidden, toggle().textContent]).toEqual([true, '▸']);
    expect(toggle().getAttribute('aria-label')).toBe('Свернуть недавние');
    toggle().click();
    expect([list().hidden, toggle().textContent]).toEqual([false, '▾']);
    toggle().click();
    recent.addRecentFile('/n/b.md');
    expect([list().hidden, toggle().textContent]).toEqual([false, '▾']);
  });

  it('opens an entry on click; a failed open drops it, a declined one keeps it', async () => {
    recent.addRecentFile('/n/gone.md');
    recent.addRecentFile('/n/kept.md');
    open.mockResolvedValueOnce(undefined);
    items()[0].click();
    await settle();
    expect(open).toHaveBeenLastCalledWith('/n/kept.md');
    expect(stored()).toEqual(['/n/kept.md', '/n/gone.md']);

    open.mockRejectedValueOnce('Cannot read /n/gone.md: stream did not contain valid UTF-8');
    items()[1].click();
    await settle();
    expect(stored()).toEqual(['/n/kept.md']);
    expect(items().map((item) => item.title)).toEqual(['/n/kept.md']);
  });

  it('drops an entry whose file is gone with the message, without trying to open it', async () => {
    recent.addRecentFile('/n/gone.md');
    recent.addRecentFile('/n/kept.md');
    host.gone.add('/n/gone.md');
    items()[1].click();
    await settle();
    expect(open).not.toHaveBeenCalled();
    expect(host.toast).toHaveBeenCalledWith('Cannot stat /n/gone.md: No such file or directory (os error 2)');
    expect(stored()).toEqual(['/n/kept.md']);
  });

  it('entries follow a renamed or moved item and leave with a trashed one', () => {
    for (const path of ['/n/sub/a.md', '/n/subway.md', '/n/b.md', '/n/sub']) recent.addRecentFile(path);
    recent.renameRecentFiles('/n/sub', '/n/box');
    expect(stored()).toEqual(['/n/box', '/n/b.md', '/n/subway.md', '/n/box/a.md']);
    recent.renameRecentFiles('/n/b.md', '/m/b.md');
    recent.forgetRecentFiles('/n/box');
    expect(stored()).toEqual(['/m/b.md', '/n/subway.md']);
    expect(items().map((item) => item.title)).toEqual(['/m/b.md', '/n/subway.md']);
  });
});

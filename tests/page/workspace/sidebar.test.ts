import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import {
  chooseMenuItem,
  deferred,
  entry,
  folders,
  menuLabels,
  rightClick,
  rowOf,
  settle,
  shownRows,
  sidebarMarkup,
  toastText,
  treeElement,
  type Entry,
} from './sidebar_fixture';

const host = vi.hoisted(() => ({
  answer: (() => null) as (cmd: string, args: Record<string, unknown>) => unknown,
  invoke: vi.fn(),
  dialogOpen: vi.fn(),
  openExternally: vi.fn(),
  promptText: vi.fn(),
}));

vi.mock('../../../page/host/bridge', () => ({
  invoke: host.invoke,
  dialog: { open: host.dialogOpen },
}));

vi.mock('../../../page/ui/prompts', () => ({
  promptText: host.promptText,
  confirmDelete: async () => false,
}));

type Sidebar = typeof import('../../../page/workspace/sidebar');
let sidebar: Sidebar;
let ws: typeof import('../../../page/workspace/workspace').workspace;
let hideContextMenu: () => void;
let open: Mock<(path: string) => Promise<void>>;

/** Host listings served from a folder map; unknown folders fail like the host does. */
function serve(listing: Map<string, Entry[]>, filtered: Record<string, Entry[]> = {}): void {
  host.answer = (cmd, args) => {
    if (cmd === 'list_dir') {
      const found = listing.get(args.path as string);
      if (!found) throw `Cannot list ${args.path}: No such file or directory (os error 2)`;
      return found;
    }
    if (cmd === 'list_dir_filtered') return filtered[args.query as string] ?? [];
    return null;
  };
}

function commandsSent(name?: string): [string, Record<string, unknown>][] {
  const calls = host.invoke.mock.calls as [string, Record<string, unknown>][];
  return name ? calls.filter(([cmd]) => cmd === name) : calls;
}

const NOTES = [
  'projects/',
  'projects/2024/',
  'projects/2024/q1.md',
  'projects/plan.md',
  'inbox.md',
  'todo.txt',
];

beforeEach(async () => {
  vi.resetModules();
  sidebarMarkup();
  localStorage.clear();
  serve(folders('/n', NOTES));
  sidebar = await import('../../../page/workspace/sidebar');
  ws = (await import('../../../page/workspace/workspace')).workspace;
  ws.configure({ root: document.createElement('div') });
  ({ hideContextMenu } = await import('../../../page/ui/context_menu'));
  vi.resetAllMocks();
  vi.spyOn(ws, 'openExternally').mockImplementation(host.openExternally);
  host.invoke.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) =>
    host.answer(cmd, args),
  );
  host.dialogOpen.mockResolvedValue(null);
  host.openExternally.mockResolvedValue(undefined);
  host.promptText.mockResolvedValue(null);
  open = vi.fn(async () => undefined);
  sidebar.initSidebar(open);
});

afterEach(() => {
  hideContextMenu();
  vi.useRealTimers();
});

describe('the lazy tree', () => {
  it('shows the root folder level in the listed order, folders collapsed', async () => {
    await sidebar.setSidebarRoot('/n');
    expect(shownRows()).toEqual(['▸ projects', 'inbox.md', 'todo.txt']);
    expect(sidebar.sidebarRoot()).toBe('/n');
    const row = rowOf('/n/projects');
    expect([row.className, row.dataset.path]).toEqual(['tree-dir', '/n/projects']);
    expect(rowOf('/n/inbox.md').className).toBe('tree-file');
    expect(commandsSent()).toEqual([['list_dir', { path: '/n' }]]);
  });

  it('lists a folder on its first click only, then toggles its child list', async () => {
    await sidebar.setSidebarRoot('/n');
    rowOf('/n/projects').click();
    await settle();
    expect(shownRows()).toEqual(['▾ projects', '  ▸ 2024', '  plan.md', 'inbox.md', 'todo.txt']);

    rowOf('/n/projects').click();
    expect(shownRows()).toEqual(['▸ projects', 'inbox.md', 'todo.txt']);
    expect(rowOf('/n/projects').nextElementSibling).toHaveProperty('style.display', 'none');
    rowOf('/n/projects').click();
    expect(shownRows()).toContain('  plan.md');
    expect(commandsSent('list_dir')).toHaveLength(2);
  });

  it('ignores clicks on a folder whose first listing is still loading', async () => {
    await sidebar.setSidebarRoot('/n');
    const slow = deferred<Entry[]>();
    const answer = host.answer;
    host.answer = (cmd, args) => (args.path === '/n/projects' ? slow.promise : answer(cmd, args));
    rowOf('/n/projects').click();
    rowOf('/n/projects').click();
    rowOf('/n/projects').click();
    slow.resolve([entry('/n/projects/plan.md')]);
    await settle();
    expect(shownRows()).toEqual(['▾ projects', '  plan.md', 'inbox.md', 'todo.txt']);
    expect(commandsSent('list_dir')).toHaveLength(2);
  });

  it('shows a failed listing in the toast as an empty level, the rest of the tree staying', async () => {
    await sidebar.setSidebarRoot('/n');
    serve(new Map([['/n', []]]));
    rowOf('/n/projects').click();
    await settle();
    expect(toastText()).toBe('Cannot list /n/projects: No such file or directory (os error 2)');
    expect(shownRows()).toEqual(['▾ projects', 'inbox.md', 'todo.txt']);

    await sidebar.setSidebarRoot('/gone');
    expect(toastText()).toBe('Cannot list /gone: No such file or directory (os error 2)');
    expect(shownRows()).toEqual([]);
  });

  it.each([
    ['/n', 'n'],
    ['/home/me/Заметки', 'Заметки'],
    ['/', '/'],
  ])('heads the tree rooted at %s with the name %s, the whole path on hover', async (folder, name) => {
    const heading = document.getElementById('sidebar-root')!;
    expect(heading.hidden).toBe(true);
    await sidebar.setSidebarRoot(folder);
    expect([heading.hidden, heading.textContent, heading.title]).toEqual([false, name, folder]);
  });

  it('shows names as text', async () => {
    serve(new Map([['/n', [entry('/n/<img src=x onerror=alert(1)>.md')]]]));
    await sidebar.setSidebarRoot('/n');
    expect(shownRows()).toEqual(['<img src=x onerror=alert(1)>.md']);
    expect(treeElement().querySelector('img')).toBeNull();
  });
});

describe('clicking a file', () => {
  it.each([
    ['README.MD', true],
    ['notes.markdown', true],
    ['Plan.Md', true],
    ['notes.txt', false],
    ['md', false],
    ['archive.md.zip', false],
  ])('%s opens in the editor: %s', async (name, inEditor) => {
    serve(new Map([['/n', [entry(`/n/${name}`)]]]));
    await sidebar.setSidebarRoot('/n');
    rowOf(`/n/${name}`).click();
    await settle();
    expect(open.mock.calls).toEqual(inEditor ? [[`/n/${name}`]] : []);
    expect(host.openExternally.mock.calls).toEqual(inEditor ? [] : [[`/n/${name}`]]);
  });

  it('shows a failure of the default application in the toast', async () => {
    host.openExternally.mockRejectedValueOnce('No application knows /n/todo.txt');
    await sidebar.setSidebarRoot('/n');
    rowOf('/n/todo.txt').click();
    await settle();
    expect(toastText()).toBe('No application knows /n/todo.txt');
  });
});

describe('marking the open file', () => {
  it('marks rows whose path is exactly the open one, after rebuilds and expansions too', async () => {
    ws.active.setPath('/n/projects/plan.md');
    await sidebar.setSidebarRoot('/n');
    rowOf('/n/projects').click();
    await settle();
    expect(rowOf('/n/projects/plan.md').classList.contains('current')).toBe(true);

    sidebar.highlightCurrentFile('/n/inbox.md');
    const current = [...treeElement().querySelectorAll('.current')].map((row) => row.textContent);
    expect(current).toEqual(['inbox.md']);
    sidebar.highlightCurrentFile('/n/INBOX.md');
    sidebar.highlightCurrentFile(null);
    expect(treeElement().querySelectorAll('.current')).toHaveLength(0);
  });
});

describe('the filter', () => {
  const flat = [
    entry('/n/projects', true),
    entry('/n/projects/2024', true),
    entry('/n/empty-match', true),
    entry('/n/projects/plan.md'),
    entry('/n/projects/2024/q1-plan.md'),
    entry('/n/plan.md'),
  ];

  function type(text: string): void {
    const input = document.getElementById('sidebar-filter-input') as HTMLInputElement;
    input.value = text;
    input.dispatchEvent(new Event('input'));
  }
  const clearButton = () => document.getElementById('sidebar-filter-clear')!;

  it('builds the nested tree from the flat result, fully expanded, in result order', async () => {
    // Fake timers here too: the typed text's own rebuild, due 150 ms later,
    // would otherwise fire in a later test.
    vi.useFakeTimers();
    serve(folders('/n', NOTES), { plan: flat });
    type('plan');
    await sidebar.setSidebarRoot('/n');
    expect(commandsSent()).toEqual([['list_dir_filtered', { root: '/n', query: 'plan' }]]);
    expect(shownRows()).toEqual([
      '▾ projects',
      '  ▾ 2024',
      '    q1-plan.md',
      '  plan.md',
      '▾ empty-match',
      'plan.md',
    ]);
    rowOf('/n/projects').click();
    expect(shownRows()).toEqual(['▸ projects', '▾ empty-match', 'plan.md']);
    rowOf('/n/projects').click();
    expect(shownRows()).toHaveLength(6);
  });

  it('rebuilds once, 150 ms after the last key, and keeps the text untrimmed', async () => {
    vi.useFakeTimers();
    await sidebar.setSidebarRoot('/n');
    host.invoke.mockClear();
    type('p');
    await vi.advanceTimersByTimeAsync(100);
    type('pl');
    await vi.advanceTimersByTimeAsync(100);
    type('pl ');
    expect(clearButton().hidden).toBe(false);
    await vi.advanceTimersByTimeAsync(149);
    expect(commandsSent()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(commandsSent()).toEqual([['list_dir_filtered', { root: '/n', query: 'pl ' }]]);
  });

  it('clears at once with the button, hiding it and going back to the lazy tree', async () => {
    vi.useFakeTimers();
    serve(folders('/n', NOTES), { plan: flat });
    await sidebar.setSidebarRoot('/n');
    type('plan');
    await vi.advanceTimersByTimeAsync(150);
    type('pla');
    host.invoke.mockClear();
    clearButton().click();
    await vi.advanceTimersByTimeAsync(0);
    expect(clearButton().hidden).toBe(true);
    expect((document.getElementById('sidebar-filter-input') as HTMLInputElement).value).toBe('');
    expect(shownRows()).toEqual(['▸ projects', 'inbox.md', 'todo.txt']);
    // The timer of the last key no longer fires a second rebuild.
    await vi.advanceTimersByTimeAsync(500);
    expect(commandsSent()).toEqual([['list_dir', { path: '/n' }]]);
  });

  it('hides the clear button when the text is erased by hand and waits for a root', async () => {
    vi.useFakeTimers();
    type('x');
    type('');
    expect(clearButton().hidden).toBe(true);
    await vi.advanceTimersByTimeAsync(200);
    expect(commandsSent()).toEqual([]);
  });

  it('survives re-rooting, and shows a failure as an empty tree', async () => {
    vi.useFakeTimers();
    host.answer = (cmd, args) => {
      if (cmd === 'list_dir_filtered' && args.root === '/bad') throw 'Cannot search /bad: not a directory';
      return [entry(`${args.root}/plan.md`)];
    };
    type('plan');
    await sidebar.setSidebarRoot('/other');
    expect(shownRows()).toEqual(['plan.md']);
    await sidebar.setSidebarRoot('/bad');
    expect(toastText()).toBe('Cannot search /bad: not a directory');
    expect(shownRows()).toEqual([]);
  });
});

describe('overlapping rebuilds', () => {
  it('show only the most recently requested tree, whatever order the listings arrive in', async () => {
    const first = deferred<Entry[]>();
    const second = deferred<Entry[]>();
    host.answer = (_cmd, args) => (args.path === '/one' ? first.promise : second.promise);
    const a = sidebar.setSidebarRoot('/one');
    const b = sidebar.setSidebarRoot('/two');
    second.resolve([entry('/two/new.md')]);
    await b;
    first.resolve([entry('/one/old.md')]);
    await a;
    expect(shownRows()).toEqual(['new.md']);
    expect(treeElement().querySelectorAll('ul.tree')).toHaveLength(1);
    expect(sidebar.sidebarRoot()).toBe('/two');
  });

  it('drop the failure of a superseded listing', async () => {
    const first = deferred<Entry[]>();
    host.answer = (_cmd, args) => (args.path === '/one' ? first.promise : [entry('/two/a.md')]);
    const a = sidebar.setSidebarRoot('/one');
    await sidebar.setSidebarRoot('/two');
    first.reject('Cannot list /one: Permission denied (os error 13)');
    await a;
    expect(toastText()).toBeNull();
    expect(shownRows()).toEqual(['a.md']);
  });

  it('empty the tree as soon as a rebuild starts', async () => {
    await sidebar.setSidebarRoot('/n');
    const slow = deferred<Entry[]>();
    host.answer = () => slow.promise;
    const pending = sidebar.reloadSidebar();
    expect(shownRows()).toEqual([]);
    slow.resolve([]);
    await pending;
  });
});

describe('refreshing with the expanded folders kept', () => {
  it('does nothing without a root', async () => {
    await sidebar.refreshSidebarKeepingExpanded();
    expect(commandsSent()).toEqual([]);
  });

  it('opens a folder and its subfolder again, and skips folders that are gone', async () => {
    await sidebar.setSidebarRoot('/n');
    rowOf('/n/projects').click();
    await settle();
    rowOf('/n/projects/2024').click();
    await settle();
    // Loaded but collapsed counts as loaded.
    rowOf('/n/projects').click();
    host.invoke.mockClear();

    await sidebar.refreshSidebarKeepingExpanded();
    await settle();
    expect(shownRows()).toEqual(['▾ projects', '  ▾ 2024', '    q1.md', '  plan.md', 'inbox.md', 'todo.txt']);
    expect(commandsSent().map(([, args]) => args.path)).toEqual(['/n', '/n/projects', '/n/projects/2024']);

    // The subfolder disappears on disk: the refresh skips it.
    serve(folders('/n', ['projects/', 'projects/plan.md', 'inbox.md']));
    await sidebar.refreshSidebarKeepingExpanded();
    await settle();
    expect(shownRows()).toEqual(['▾ projects', '  plan.md', 'inbox.md']);
  });

  it('stops reopening when another rebuild was requested meanwhile', async () => {
    await sidebar.setSidebarRoot('/n');
    rowOf('/n/projects').click();
    await settle();
    const slow = deferred<Entry[]>();
    const answer = host.answer;
    host.answer = (cmd, args) => (args.path === '/n/projects' ? slow.promise : answer(cmd, args));

    const refresh = sidebar.refreshSidebarKeepingExpanded();
    await settle();
    const reroot = sidebar.setSidebarRoot('/n');
    slow.resolve([entry('/n/projects/stale.md')]);
    await Promise.all([refresh, reroot]);
    expect(shownRows()).toEqual(['▸ projects', 'inbox.md', 'todo.txt']);
  });

  it('leaves the filtered tree fully expanded', async () => {
    serve(folders('/n', NOTES), { q: [entry('/n/projects', true), entry('/n/projects/q.md')] });
    const input = document.getElementById('sidebar-filter-input') as HTMLInputElement;
    input.value = 'q';
    input.dispatchEvent(new Event('input'));
    await sidebar.setSidebarRoot('/n');
    rowOf('/n/projects').click();
    host.invoke.mockClear();
    await sidebar.refreshSidebarKeepingExpanded();
    expect(shownRows()).toEqual(['▾ projects', '  q.md']);
    expect(commandsSent()).toEqual([['list_dir_filtered', { root: '/n', query: 'q' }]]);
  });
});

describe('the context menus', () => {
  it('without a root: only the toast, and never the web view menu', () => {
    const event = rightClick(treeElement());
    expect(event.defaultPrevented).toBe(true);
    expect(toastText()).toBe('Сначала откройте папку');
    expect(menuLabels()).toEqual([]);
  });

  it.each([
    ['the empty tree area', null, ['Новый файл', 'Новая папка']],
    ['a file row', '/n/inbox.md', ['Переименовать…', 'Переместить…', '!Удалить']],
    [
      'a folder row',
      '/n/projects',
      ['Новый файл', 'Новая папка', 'Переименовать…', 'Переместить…', '!Удалить'],
    ],
  ])('on %s', async (_where, path, labels) => {
    await sidebar.setSidebarRoot('/n');
    const event = rightClick(path === null ? treeElement() : rowOf(path));
    expect(event.defaultPrevented).toBe(true);
    expect(menuLabels()).toEqual(labels);
  });

  it.each([
    ['the root', null, '/n'],
    ['a folder', '/n/projects', '/n/projects'],
  ])('create a note inside %s', async (_where, path, parentDir) => {
    host.promptText.mockResolvedValueOnce('idea');
    await sidebar.setSidebarRoot('/n');
    rightClick(path === null ? treeElement() : rowOf(path));
    chooseMenuItem('Новый файл');
    await settle();
    expect(host.promptText).toHaveBeenCalledWith('Имя файла:', 'note');
    expect(commandsSent('create_file')).toEqual([['create_file', { parentDir, name: 'idea.md' }]]);
    expect(open).toHaveBeenCalledWith(`${parentDir}/idea.md`);
  });
});

describe('openFolder', () => {
  it('roots the tree at the chosen folder; a cancelled dialog changes nothing', async () => {
    host.dialogOpen.mockResolvedValueOnce(null);
    await sidebar.openFolder();
    expect(commandsSent()).toEqual([]);
    expect(sidebar.sidebarRoot()).toBeNull();

    host.dialogOpen.mockResolvedValueOnce('/n');
    await sidebar.openFolder();
    expect(host.dialogOpen).toHaveBeenLastCalledWith({ directory: true });
    expect(sidebar.sidebarRoot()).toBe('/n');
    expect(shownRows()).toEqual(['▸ projects', 'inbox.md', 'todo.txt']);
  });

  it('shows a failing dialog in the toast', async () => {
    host.dialogOpen.mockRejectedValueOnce('The dialog could not be shown');
    await sidebar.openFolder();
    expect(toastText()).toBe('The dialog could not be shown');
  });
});

describe('the recent list at start-up', () => {
  it('records each newly opened path once, most recent first', async () => {
    for (const path of ['/n/a.md', '/n/a.md', '/n/b.md', '/n/a.md']) ws.active.setPath(path);
    ws.active.setDirty(true);
    ws.active.setPath(null);
    expect(JSON.parse(localStorage.getItem('quiltpad.recentFiles')!)).toEqual(['/n/a.md', '/n/b.md']);
    const items = [...document.querySelectorAll('#sidebar-recent .recent-item')];
    expect(items.map((item) => item.textContent)).toEqual(['a.md', 'b.md']);
    (items[1] as HTMLElement).click();
    await settle();
    expect(open).toHaveBeenCalledWith('/n/b.md');
  });
});

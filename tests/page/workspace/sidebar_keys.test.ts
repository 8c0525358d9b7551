// The tree and the filter driven by keys alone, against a fake host folder.

import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import {
  deferred,
  folders,
  menuLabels,
  rowOf,
  settle,
  shownRows,
  sidebarMarkup,
  treeElement,
  type Entry,
} from './sidebar_fixture';

const host = vi.hoisted(() => ({
  listing: new Map<string, Entry[]>(),
  invoke: vi.fn(),
  dialogOpen: vi.fn(),
  openExternally: vi.fn(),
  promptText: vi.fn(),
  confirmDelete: vi.fn(),
}));

vi.mock('../../../page/host/bridge', () => ({
  invoke: host.invoke,
  dialog: { open: host.dialogOpen },
}));

vi.mock('../../../page/ui/prompts', () => ({
  promptText: host.promptText,
  confirmDelete: host.confirmDelete,
}));

let sidebar: typeof import('../../../page/workspace/sidebar');
let layers: typeof import('../../../page/ui/layers');
let hideContextMenu: () => void;
let open: Mock<(path: string) => Promise<void>>;

const NOTES = [
  'projects/',
  'projects/2024/',
  'projects/2024/q1.md',
  'projects/plan.md',
  'projects/pictures/',
  'inbox.md',
  'ideas.md',
  'todo.txt',
];

/** A host that lists `host.listing` and renames, moves and trashes in it. */
function fakeHost(cmd: string, args: Record<string, unknown>): unknown {
  const parentOf = (path: string) => path.slice(0, path.lastIndexOf('/'));
  const take = (path: string): Entry => {
    const siblings = host.listing.get(parentOf(path))!;
    const found = siblings.find((e) => e.path === path)!;
    siblings.splice(siblings.indexOf(found), 1);
    return found;
  };
  switch (cmd) {
    case 'list_dir':
      return host.listing.get(args.path as string) ?? [];
    case 'list_dir_filtered': {
      const query = String(args.query).toLowerCase();
      return [...host.listing.values()].flat().filter((e) => e.name.toLowerCase().includes(query));
    }
    case 'rename_path': {
      const old = take(args.from as string);
      const path = `${parentOf(old.path)}/${String(args.newName)}`;
      host.listing.get(parentOf(path))!.push({ ...old, path, name: String(args.newName) });
      return null;
    }
    case 'move_to_dir': {
      const old = take(args.from as string);
      host.listing.get(args.destDir as string)!.push({ ...old, path: `${String(args.destDir)}/${old.name}` });
      return null;
    }
    case 'delete_path':
      take(args.path as string);
      return null;
    default:
      return null;
  }
}

beforeEach(async () => {
  vi.resetModules();
  sidebarMarkup();
  localStorage.clear();
  host.listing = folders('/n', NOTES);
  sidebar = await import('../../../page/workspace/sidebar');
  layers = await import('../../../page/ui/layers');
  ({ hideContextMenu } = await import('../../../page/ui/context_menu'));
  vi.resetAllMocks();
  const { workspace } = await import('../../../page/workspace/workspace');
  vi.spyOn(workspace, 'openExternally').mockImplementation(host.openExternally);
  host.invoke.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) =>
    fakeHost(cmd, args),
  );
  host.openExternally.mockResolvedValue(undefined);
  open = vi.fn(async () => undefined);
  sidebar.initSidebar(open);
  await sidebar.setSidebarRoot('/n');
});

afterEach(() => {
  hideContextMenu();
  vi.useRealTimers();
});

const focused = () => (document.activeElement as HTMLElement | null)?.dataset?.path ?? null;
const name = (path: string | null) => path?.slice(path.lastIndexOf('/') + 1) ?? null;

function press(key: string, init: KeyboardEventInit = {}, time?: number): KeyboardEvent {
  const target = document.activeElement ?? document.body;
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  if (time !== undefined) Object.defineProperty(event, 'timeStamp', { value: time });
  target.dispatchEvent(event);
  return event;
}

/** What the keyboard's Escape does: the newest layer closes, the editor would then take the focus. */
function escape(): void {
  layers.closeTopLayer();
}

/** Tab reaches exactly one row. */
function tabStops(): string[] {
  return [...treeElement().querySelectorAll<HTMLElement>('[tabindex="0"]')].map((row) =>
    name(row.dataset.path!)!,
  );
}

describe('moving through the tree', () => {
  it('walks the shown rows with the arrows, Home and End, opening and closing folders', async () => {
    rowOf('/n/projects').focus();
    // [key, the focused row afterwards, the rows shown afterwards (when they changed)]
    const walk: [string, string, string[]?][] = [
      [
        'ArrowRight',
        'projects',
        ['▾ projects', '  ▸ 2024', '  plan.md', '  ▸ pictures', 'inbox.md', 'ideas.md', 'todo.txt'],
      ],
      ['ArrowRight', '2024'],
      [
        'ArrowRight',
        '2024',
        [
          '▾ projects',
          '  ▾ 2024',
          '    q1.md',
          '  plan.md',
          '  ▸ pictures',
          'inbox.md',
          'ideas.md',
          'todo.txt',
        ],
      ],
      ['ArrowDown', 'q1.md'],
      ['ArrowRight', 'q1.md'],
      ['ArrowLeft', '2024'],
      [
        'ArrowLeft',
        '2024',
        ['▾ projects', '  ▸ 2024', '  plan.md', '  ▸ pictures', 'inbox.md', 'ideas.md', 'todo.txt'],
      ],
      ['ArrowLeft', 'projects'],
      ['End', 'todo.txt'],
      ['ArrowDown', 'todo.txt'],
      ['ArrowUp', 'ideas.md'],
      ['Home', 'projects'],
      ['ArrowUp', 'projects'],
      ['ArrowDown', '2024'],
      ['ArrowDown', 'plan.md'],
      ['ArrowDown', 'pictures'],
      // An empty folder opens to nothing; Right then stays on it.
      [
        'ArrowRight',
        'pictures',
        ['▾ projects', '  ▸ 2024', '  plan.md', '  ▾ pictures', 'inbox.md', 'ideas.md', 'todo.txt'],
      ],
      ['ArrowRight', 'pictures'],
      ['ArrowDown', 'inbox.md'],
    ];
    for (const [key, expected, rows] of walk) {
      const event = press(key);
      await settle();
      expect([key, name(focused())]).toEqual([key, expected]);
      expect(event.defaultPrevented).toBe(true);
      if (rows) expect(shownRows()).toEqual(rows);
      expect(tabStops()).toEqual([expected]);
    }
  });

  it('keeps one tab stop: the open file after a rebuild, the folder that hides the focused row', async () => {
    expect(tabStops()).toEqual(['projects']);
    const { workspace } = await import('../../../page/workspace/workspace');
    workspace.active.setPath('/n/ideas.md');
    await sidebar.reloadSidebar();
    expect(tabStops()).toEqual(['ideas.md']);

    rowOf('/n/projects').click();
    await settle();
    rowOf('/n/projects/plan.md').focus();
    expect(tabStops()).toEqual(['plan.md']);
    // A click folds the folder away under the focused row: the folder takes it.
    rowOf('/n/projects').click();
    expect(focused()).toBe('/n/projects');
    expect(tabStops()).toEqual(['projects']);
  });

  it('marks rows as the items of a tree, with their level and open state', async () => {
    rowOf('/n/projects').click();
    await settle();
    expect(treeElement().getAttribute('role')).toBe('tree');
    const described = (path: string) => {
      const row = rowOf(path);
      return [row.getAttribute('role'), row.getAttribute('aria-level'), row.getAttribute('aria-expanded')];
    };
    expect(described('/n/projects')).toEqual(['treeitem', '1', 'true']);
    expect(described('/n/projects/2024')).toEqual(['treeitem', '2', 'false']);
    expect(described('/n/projects/plan.md')).toEqual(['treeitem', '2', null]);
    expect(rowOf('/n/projects/plan.md').closest('ul')!.getAttribute('role')).toBe('group');
  });

  it('keeps the focus on its row across a refresh that opens the folders again', async () => {
    rowOf('/n/projects').click();
    await settle();
    rowOf('/n/projects/plan.md').focus();
    await sidebar.refreshSidebarKeepingExpanded();
    expect(focused()).toBe('/n/projects/plan.md');
    expect(tabStops()).toEqual(['plan.md']);
  });
});

describe('keys typed while the tree is rebuilt', () => {
  it('wait for the rows and then act on the row that had the focus, in order', async () => {
    rowOf('/n/inbox.md').focus();
    const slow = deferred<Entry[]>();
    host.invoke.mockImplementationOnce(() => slow.promise);
    const rebuilt = sidebar.reloadSidebar();
    expect(shownRows()).toEqual([]);
    expect(document.activeElement).toBe(treeElement());
    press('ArrowDown');
    press('ArrowDown');
    press('ArrowUp');
    slow.resolve(host.listing.get('/n')!);
    await rebuilt;
    expect(focused()).toBe('/n/ideas.md');
  });

  it('go to the active row at once when nothing is being rebuilt', async () => {
    treeElement().focus();
    press('End');
    expect(focused()).toBe('/n/todo.txt');
  });
});

describe('going to the tree', () => {
  it('puts the keyboard on the active row, showing a hidden sidebar; on the filter while there are no rows', async () => {
    document.documentElement.setAttribute('data-sidebar', 'hidden');
    rowOf('/n/ideas.md').focus();
    rowOf('/n/ideas.md').blur();
    sidebar.focusSidebar();
    expect(focused()).toBe('/n/ideas.md');
    expect(document.documentElement.getAttribute('data-sidebar')).toBe('shown');

    host.listing.set('/empty', []);
    await sidebar.setSidebarRoot('/empty');
    sidebar.focusSidebar();
    expect(document.activeElement?.id).toBe('sidebar-filter-input');
  });
});

describe('typing a name', () => {
  it.each([
    // [names, from, typed, found]
    [['a.md', 'b.md', 'ba.md'], 0, 'b', 1],
    [['a.md', 'b.md', 'ba.md'], 1, 'b', 2],
    [['a.md', 'b.md', 'ba.md'], 2, 'b', 1],
    [['a.md', 'b.md', 'ba.md'], 1, 'ba', 2],
    [['a.md', 'b.md', 'bb.md'], 1, 'bb', 2],
    [['Plan.md', 'plot.md'], 1, 'pl', 1],
    [['Ёлка.md', 'ель.md'], 1, 'ё', 0],
    [['a.md'], 0, 'z', -1],
    [[], 0, 'a', -1],
  ])('in %j from %i, %s finds %i', async (names, from, typed, found) => {
    const { findByPrefix } = await import('../../../page/workspace/sidebar_typeahead');
    expect(findByPrefix(names, from, typed)).toBe(found);
  });

  it('jumps on a quick run of letters, and starts afresh after a pause', async () => {
    const { TYPEAHEAD_PAUSE_MS } = await import('../../../page/workspace/sidebar_typeahead');
    rowOf('/n/projects').focus();
    const steps: [string, number, string][] = [
      ['i', 1000, 'inbox.md'],
      ['d', 1100, 'ideas.md'],
      ['i', 1100 + TYPEAHEAD_PAUSE_MS + 1, 'inbox.md'],
      ['i', 1100 + TYPEAHEAD_PAUSE_MS + 50, 'ideas.md'],
      ['T', 5000, 'todo.txt'],
      ['x', 5100, 'todo.txt'],
    ];
    for (const [key, time, expected] of steps) {
      expect(press(key, {}, time).defaultPrevented).toBe(true);
      expect([key, name(focused())]).toEqual([key, expected]);
    }
    // Keys with Ctrl belong to the commands, not to the tree.
    expect(press('s', { ctrlKey: true }, 6000).defaultPrevented).toBe(false);
  });
});

describe('acting on the focused row', () => {
  it('opens a note with Enter, hands other files to their program, toggles a folder', async () => {
    rowOf('/n/inbox.md').focus();
    press('Enter');
    rowOf('/n/todo.txt').focus();
    press('Enter');
    await settle();
    expect(open.mock.calls).toEqual([['/n/inbox.md']]);
    expect(host.openExternally.mock.calls).toEqual([['/n/todo.txt']]);
    rowOf('/n/projects').focus();
    press('Enter');
    await settle();
    expect(shownRows()[0]).toBe('▾ projects');
    press('Enter');
    expect(shownRows()[0]).toBe('▸ projects');
  });

  it('renames with F2 and keeps the focus on the renamed item', async () => {
    rowOf('/n/projects').click();
    await settle();
    host.promptText.mockResolvedValueOnce('goals');
    rowOf('/n/projects/plan.md').focus();
    press('F2');
    expect(host.promptText.mock.calls).toEqual([['Rename "plan.md" to:', 'plan.md', 4]]);
    await vi.waitFor(() => expect(focused()).toBe('/n/projects/goals.md'));
    // The rebuild folded the tree; the folder was opened again down to the item.
    expect(shownRows()).toContain('  goals.md');
  });

  it('gives the focus back to the row when the rename is cancelled', async () => {
    host.promptText.mockResolvedValueOnce(null);
    rowOf('/n/ideas.md').focus();
    press('F2');
    (document.activeElement as HTMLElement).blur();
    await vi.waitFor(() => expect(focused()).toBe('/n/ideas.md'));
    expect(host.invoke.mock.calls.filter(([cmd]) => cmd === 'rename_path')).toEqual([]);
  });

  it('trashes with Delete after asking; the focus goes to the row that took its place', async () => {
    host.confirmDelete.mockResolvedValueOnce(true);
    rowOf('/n/inbox.md').focus();
    press('Delete');
    await vi.waitFor(() => expect(focused()).toBe('/n/ideas.md'));
    expect(host.confirmDelete.mock.calls).toEqual([['inbox.md']]);
    expect(shownRows()).toEqual(['▸ projects', 'ideas.md', 'todo.txt']);

    // The last row's place is taken by the one before it.
    host.confirmDelete.mockResolvedValueOnce(true);
    rowOf('/n/todo.txt').focus();
    press('Delete');
    await vi.waitFor(() => expect(focused()).toBe('/n/ideas.md'));
    expect(shownRows()).toEqual(['▸ projects', 'ideas.md']);
  });

  it('opens the row menu with Shift+F10, walks it with the arrows and gives the focus back on Escape', async () => {
    rowOf('/n/ideas.md').focus();
    press('F10', { shiftKey: true });
    expect(menuLabels()).toEqual(['Переименовать…', 'Переместить…', '!Удалить']);
    const focusedItem = () => document.activeElement?.textContent;
    expect(focusedItem()).toBe('Переименовать…');
    press('ArrowDown');
    expect(focusedItem()).toBe('Переместить…');
    press('ArrowUp');
    press('ArrowUp');
    expect(focusedItem()).toBe('Удалить');
    escape();
    (document.activeElement as HTMLElement).blur(); // the editor took it
    await settle();
    expect(menuLabels()).toEqual([]);
    expect(focused()).toBe('/n/ideas.md');
  });

  it('moves through the menu and the folder dialog, the focus following the item', async () => {
    host.dialogOpen.mockResolvedValueOnce('/n/projects');
    rowOf('/n/ideas.md').focus();
    press('ContextMenu');
    press('ArrowDown');
    (document.activeElement as HTMLElement).click();
    await vi.waitFor(() => expect(focused()).toBe('/n/projects/ideas.md'));
    expect(host.invoke.mock.calls.filter(([cmd]) => cmd === 'move_to_dir')).toEqual([
      ['move_to_dir', { from: '/n/ideas.md', destDir: '/n/projects' }],
    ]);
  });
});

describe('the filter field', () => {
  const input = () => document.getElementById('sidebar-filter-input') as HTMLInputElement;
  function type(text: string): void {
    input().focus();
    input().value = text;
    input().dispatchEvent(new Event('input'));
  }

  it('opens the first file of what was typed on Enter, not waiting for the delay', async () => {
    vi.useFakeTimers();
    type('pl');
    press('Enter');
    await vi.advanceTimersByTimeAsync(0);
    expect(open.mock.calls).toEqual([['/n/projects/plan.md']]);
    expect(host.invoke.mock.calls.filter(([cmd]) => cmd === 'list_dir_filtered')).toEqual([
      ['list_dir_filtered', { root: '/n', query: 'pl' }],
    ]);
    // The delayed rebuild of the typed text was replaced, not added.
    await vi.advanceTimersByTimeAsync(500);
    expect(host.invoke.mock.calls.filter(([cmd]) => cmd === 'list_dir_filtered')).toHaveLength(1);
  });

  it('goes into the results on Down', async () => {
    vi.useFakeTimers();
    type('i');
    press('ArrowDown');
    await vi.advanceTimersByTimeAsync(0);
    expect(focused()).toBe('/n/inbox.md');
    press('ArrowDown');
    expect(focused()).toBe('/n/ideas.md');
  });

  it('empties on Escape while it has the focus; a menu opened above it closes first', async () => {
    vi.useFakeTimers();
    type('plan');
    await vi.advanceTimersByTimeAsync(150);
    const { showContextMenu } = await import('../../../page/ui/context_menu');
    showContextMenu(0, 0, [{ label: 'x', onClick: () => undefined }]);
    escape();
    expect(input().value).toBe('plan');
    escape();
    await vi.advanceTimersByTimeAsync(0);
    expect(input().value).toBe('');
    expect(shownRows()).toEqual(['▸ projects', 'inbox.md', 'ideas.md', 'todo.txt']);
    expect(document.activeElement).toBe(input());

    // Without the focus the text stays, and Escape is left to others.
    type('plan');
    input().blur();
    expect(layers.closeTopLayer()).toBe(false);
    expect(input().value).toBe('plan');
  });

  it('does nothing on Enter when nothing matches, or when nothing was typed', async () => {
    vi.useFakeTimers();
    type('zzz');
    press('Enter');
    await vi.advanceTimersByTimeAsync(0);
    expect(shownRows()).toEqual([]);
    type('');
    await vi.advanceTimersByTimeAsync(150);
    expect(press('Enter').defaultPrevented).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(open).not.toHaveBeenCalled();
    // Down still goes into the whole tree.
    press('ArrowDown');
    await vi.advanceTimersByTimeAsync(0);
    expect(focused()).toBe('/n/projects');
  });
});

// Dragging rows of the tree onto folders, against a fake host folder that
// moves as the host does (refusing a folder into itself and a name taken).

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  folders,
  rowOf,
  shownRows,
  sidebarMarkup,
  toastText,
  treeElement,
  type Entry,
} from './sidebar_fixture';

const host = vi.hoisted(() => ({
  listing: new Map<string, Entry[]>(),
  invoke: vi.fn(),
}));

vi.mock('../../../page/host/bridge', () => ({
  invoke: host.invoke,
  dialog: { open: vi.fn() },
}));

let sidebar: typeof import('../../../page/workspace/sidebar');
let ws: typeof import('../../../page/workspace/workspace').workspace;
/** The path and dirty flag the page shows: the active document's. */
const shownState = () => ({ currentPath: ws.active.path, dirty: ws.active.dirty });
const open = vi.fn(async () => undefined);

const NOTES = [
  'projects/',
  'projects/2024/',
  'projects/2024/q1.md',
  'projects/plan.md',
  'projects/goals.md',
  'inbox.md',
  'plan.md',
];

function moveToDir(from: string, destDir: string): null {
  const name = from.slice(from.lastIndexOf('/') + 1);
  const dest = `${destDir}/${name}`;
  if (destDir === from || destDir.startsWith(`${from}/`)) {
    throw `Cannot move ${from}: Invalid argument (os error 22)`;
  }
  if ([...host.listing.values()].flat().some((e) => e.path === dest)) throw `${dest} already exists`;
  const siblings = host.listing.get(from.slice(0, from.lastIndexOf('/')))!;
  const entry = siblings.splice(
    siblings.findIndex((e) => e.path === from),
    1,
  )[0]!;
  host.listing.get(destDir)!.push({ ...entry, path: dest });
  return null;
}

beforeEach(async () => {
  vi.resetModules();
  vi.useFakeTimers();
  document.elementFromPoint = () => under;
  y = 150;
  Element.prototype.setPointerCapture = () => undefined;
  Element.prototype.hasPointerCapture = () => false;
  Element.prototype.releasePointerCapture = () => undefined;
  sidebarMarkup();
  localStorage.clear();
  host.listing = folders('/n', NOTES);
  sidebar = await import('../../../page/workspace/sidebar');
  ws = (await import('../../../page/workspace/workspace')).workspace;
  vi.spyOn(ws, 'openExternally').mockResolvedValue(undefined);
  host.invoke.mockReset();
  open.mockClear();
  host.invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
    if (cmd === 'list_dir') return host.listing.get(args.path as string) ?? [];
    if (cmd === 'move_to_dir') return moveToDir(args.from as string, args.destDir as string);
    return null;
  });
  // The sidebar spans 0 to 300 px of the viewport and scrolls by itself.
  const aside = document.getElementById('sidebar')!;
  aside.getBoundingClientRect = () => DOMRect.fromRect({ x: 0, y: 0, width: 220, height: 300 });
  let scrollTop = 0;
  Object.defineProperty(aside, 'scrollTop', {
    configurable: true,
    get: () => scrollTop,
    set: (value: number) => {
      scrollTop = Math.max(0, value);
    },
  });
  sidebar.initSidebar(open);
  await sidebar.setSidebarRoot('/n');
  rowOf('/n/projects').click();
  await vi.advanceTimersByTimeAsync(0);
});

afterEach(() => {
  vi.useRealTimers();
});

const rootName = () => document.getElementById('sidebar-root')!;

// The pointer: what lies under it is what the test says; the tree holds it
// once a drag began, so its moves and its release reach the tree.
let under: Element | null = null;
let x = 0;
let y = 150;

function pointer(type: string, target: Element, init: { button?: number } = {}): Event {
  const event = new MouseEvent(type, {
    bubbles: true,
    cancelable: true,
    clientX: x,
    clientY: y,
    button: init.button ?? 0,
  });
  Object.defineProperty(event, 'pointerId', { value: 1 });
  target.dispatchEvent(event);
  return event;
}

function press(row: Element, button = 0): void {
  under = row;
  x = 10;
  pointer('pointerdown', row, { button });
}

/** Moves the held pointer (well past the threshold) over the element. */
function moveOver(element: Element): void {
  under = element;
  x += 20;
  pointer('pointermove', treeElement());
}

/** Lets go over the element, as the web view then clicks there. */
function release(element: Element): void {
  under = element;
  pointer('pointerup', treeElement());
  pointer('click', element);
}

/** Drags the row onto the target and lets go there; yields whether a drop place was marked on the way. */
async function dragOnto(from: string, target: Element): Promise<boolean> {
  press(rowOf(from));
  moveOver(target);
  const marked = document.querySelector('.drop-target') !== null;
  release(target);
  await vi.advanceTimersByTimeAsync(0);
  return marked;
}

const moves = () => host.invoke.mock.calls.filter(([cmd]) => cmd === 'move_to_dir').map(([, args]) => args);

describe('a dropped row', () => {
  it.each([
    ['a file onto a folder', '/n/inbox.md', () => rowOf('/n/projects'), '/n/projects'],
    [
      'a file onto a closed folder inside',
      '/n/inbox.md',
      () => rowOf('/n/projects/2024'),
      '/n/projects/2024',
    ],
    ['a file onto the root name', '/n/projects/goals.md', rootName, '/n'],
    ['a folder onto the space below the rows', '/n/projects/2024', treeElement, '/n'],
    [
      'a file onto a file: into that file’s folder',
      '/n/inbox.md',
      () => rowOf('/n/projects/plan.md'),
      '/n/projects',
    ],
    ['a folder onto the folder it lies in: nothing', '/n/projects/2024', () => rowOf('/n/projects'), null],
    ['a file onto the root it lies in: nothing', '/n/inbox.md', rootName, null],
  ])('%s', async (_what, from, target, destDir) => {
    const taken = await dragOnto(from, target());
    // A drop where the item already lies asks for nothing.
    expect(taken).toBe(destDir !== null);
    expect(moves()).toEqual(destDir === null ? [] : [{ from, destDir }]);
    expect(toastText()).toBeNull();
  });

  it('rebuilds the tree to show the move, and the open document follows it with its changes', async () => {
    ws.active.setPath('/n/inbox.md');
    ws.active.setDirty(true);
    await dragOnto('/n/inbox.md', rowOf('/n/projects'));
    expect(shownState()).toEqual({ currentPath: '/n/projects/inbox.md', dirty: true });
    // Rebuilt from the root, folded as after any move.
    expect(shownRows()).toEqual(['▸ projects', 'plan.md']);
    rowOf('/n/projects').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(shownRows()).toEqual([
      '▾ projects',
      '  ▸ 2024',
      '  plan.md',
      '  goals.md',
      '  inbox.md',
      'plan.md',
    ]);
  });

  it.each([
    [
      'a folder onto itself',
      '/n/projects',
      () => rowOf('/n/projects'),
      'Cannot move /n/projects: Invalid argument (os error 22)',
    ],
    [
      'a folder into its own subfolder',
      '/n/projects',
      () => rowOf('/n/projects/2024'),
      'Cannot move /n/projects: Invalid argument (os error 22)',
    ],
    ['onto a folder holding that name', '/n/projects/plan.md', rootName, '/n/plan.md already exists'],
  ])('%s is refused with the move’s message, nothing moving', async (_what, from, target, message) => {
    const before = shownRows();
    ws.active.setPath(from);
    await dragOnto(from, target());
    expect(toastText()).toBe(message);
    expect(shownState().currentPath).toBe(from);
    expect(shownRows()).toEqual(before);
  });
});

describe('while dragging', () => {
  it('marks the folder the item would go into, and nothing once it is let go', () => {
    press(rowOf('/n/inbox.md'));
    moveOver(rowOf('/n/projects/plan.md'));
    expect(document.querySelectorAll('.drop-target')).toHaveLength(1);
    expect(rowOf('/n/projects').classList.contains('drop-target')).toBe(true);
    expect(rowOf('/n/inbox.md').classList.contains('dragging')).toBe(true);
    // Over the folder it lies in, there is nowhere new to go.
    moveOver(rootName());
    expect(document.querySelectorAll('.drop-target')).toHaveLength(0);
    release(rootName());
    expect(document.querySelectorAll('.drop-target, .dragging')).toHaveLength(0);
    expect(moves()).toEqual([]);
  });

  it('opens a closed folder held under the item for a moment', async () => {
    press(rowOf('/n/inbox.md'));
    moveOver(rowOf('/n/projects/2024'));
    await vi.advanceTimersByTimeAsync(600);
    moveOver(rowOf('/n/projects/2024'));
    expect(shownRows()).not.toContain('    q1.md');
    await vi.advanceTimersByTimeAsync(100);
    expect(shownRows()).toContain('    q1.md');
  });

  it('does not open a folder the item only passed over', async () => {
    press(rowOf('/n/inbox.md'));
    moveOver(rowOf('/n/projects/2024'));
    await vi.advanceTimersByTimeAsync(300);
    moveOver(rowOf('/n/plan.md'));
    await vi.advanceTimersByTimeAsync(1000);
    expect(shownRows()).not.toContain('    q1.md');
  });

  it('scrolls the sidebar while held near its top or bottom edge', async () => {
    const aside = document.getElementById('sidebar')!;
    press(rowOf('/n/inbox.md'));
    moveOver(rowOf('/n/projects'));
    await vi.advanceTimersByTimeAsync(300);
    expect(aside.scrollTop).toBe(0);
    y = 290;
    moveOver(rowOf('/n/plan.md'));
    await vi.advanceTimersByTimeAsync(300);
    expect(aside.scrollTop).toBe(120);
    y = 5;
    moveOver(rowOf('/n/projects'));
    await vi.advanceTimersByTimeAsync(150);
    expect(aside.scrollTop).toBe(60);
    release(rowOf('/n/projects'));
    await vi.advanceTimersByTimeAsync(300);
    expect(aside.scrollTop).toBe(60);
  });

  it('drops nothing on Escape', async () => {
    press(rowOf('/n/inbox.md'));
    moveOver(rowOf('/n/projects'));
    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    document.body.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    release(rowOf('/n/projects'));
    await vi.advanceTimersByTimeAsync(0);
    expect(moves()).toEqual([]);
    expect(document.querySelectorAll('.drop-target, .dragging')).toHaveLength(0);
  });

  it('is no drag below the threshold, nor with another button: the click opens the note', async () => {
    press(rowOf('/n/inbox.md'));
    under = rowOf('/n/inbox.md');
    x += 3;
    pointer('pointermove', rowOf('/n/inbox.md'));
    release(rowOf('/n/inbox.md'));
    press(rowOf('/n/plan.md'), 2);
    moveOver(rowOf('/n/projects'));
    release(rowOf('/n/projects'));
    await vi.advanceTimersByTimeAsync(0);
    expect(moves()).toEqual([]);
    expect(open.mock.calls).toEqual([['/n/inbox.md']]);
  });

  it('opens nothing with the click that ends it on a note', async () => {
    await dragOnto('/n/inbox.md', rowOf('/n/projects/plan.md'));
    expect(moves()).toEqual([{ from: '/n/inbox.md', destDir: '/n/projects' }]);
    expect(open).not.toHaveBeenCalled();
  });
});

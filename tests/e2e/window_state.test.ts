// The window reopens as it was left: size, position, maximised and full-screen
// state, kept in the window-state file between runs, under a real window manager.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor, type Geometry } from './support/harness';
import { worldWithWindowManager } from './support/typing';

const execFileP = promisify(execFile);
const IDENTIFIER = 'org.quiltpad.Quiltpad';
const FIELDS = [
  'width',
  'height',
  'x',
  'y',
  'prev_x',
  'prev_y',
  'maximized',
  'visible',
  'decorated',
  'fullscreen',
] as const;
type SavedRecord = {
  [K in (typeof FIELDS)[number]]: K extends 'maximized' | 'visible' | 'decorated' | 'fullscreen'
    ? boolean
    : number;
};

const SCREEN = { width: 1280, height: 800 };

const stateFile = (env: TestEnv) => path.join(env.configHome, IDENTIFIER, '.window-state.json');

function x(env: TestEnv, cmd: string, ...args: string[]): Promise<string> {
  return execFileP(cmd, args, { env: env.vars() }).then((r) => r.stdout.trim());
}

/**
 * Reads the window-state file and checks that its bytes are exactly the
 * program's layout: one member per window, the ten fields in their order, two
 * spaces per level, no final line break.
 */
async function savedState(env: TestEnv): Promise<SavedRecord> {
  const text = await fs.readFile(stateFile(env), 'utf8');
  const parsed = JSON.parse(text) as { main: SavedRecord };
  expect(Object.keys(parsed)).toEqual(['main']);
  expect(Object.keys(parsed.main)).toEqual([...FIELDS]);
  for (const f of FIELDS) {
    expect(typeof parsed.main[f], f).toBe(
      /^(width|height|x|y|prev_x|prev_y)$/.test(f) ? 'number' : 'boolean',
    );
  }
  const lines = FIELDS.map((f) => `    "${f}": ${String(parsed.main[f])}`);
  expect(text).toBe(`{\n  "main": {\n${lines.join(',\n')}\n  }\n}`);
  return parsed.main;
}

/**
 * The top-left corner of the window's frame: the window's place on the root
 * window less the borders the window manager reports. (xdotool's geometry
 * counts the frame twice under a reparenting window manager, so the
 * position comes from xwininfo.)
 */
async function outerPosition(app: App): Promise<{ x: number; y: number }> {
  const id = await app.windowId();
  const info = await x(app.env, 'xwininfo', '-id', id);
  const abs = (axis: string) =>
    Number(new RegExp(`Absolute upper-left ${axis}:\\s+(-?\\d+)`).exec(info)?.[1]);
  const extents = await x(app.env, 'xprop', '-id', id, '_NET_FRAME_EXTENTS');
  const m = /= (\d+), (\d+), (\d+), (\d+)/.exec(extents);
  if (!m) throw new Error(`no frame extents: ${extents}`);
  return { x: abs('X') - Number(m[1]), y: abs('Y') - Number(m[3]) };
}

/** Closes the window as its close button would and waits for a clean end. */
async function closeWindow(app: App): Promise<void> {
  await app.requestClose();
  expect(await app.waitForExit(10000)).toBe(0);
}

const windowState = async (app: App) => ({
  maximized: await app.invoke<boolean>('window.is_maximized'),
  fullscreen: await app.invoke<boolean>('window.is_fullscreen'),
});

/** Waits until the window's geometry has stayed the same for a moment, and returns it. */
async function settledGeometry(app: App): Promise<Geometry> {
  let last = await app.geometry();
  return waitFor('the window to settle', async () => {
    await sleep(150);
    const now = await app.geometry();
    const same = JSON.stringify(now) === JSON.stringify(last);
    last = now;
    return same && now;
  });
}

describe('the window across restarts', () => {
  const world = worldWithWindowManager();
  let app: App;
  let wid: string;
  let placed: Geometry;

  it('first opens at its configured size and writes its state at exit', async () => {
    const env = world();
    app = await env.launch();
    wid = await app.windowId();
    const g = await settledGeometry(app);
    expect([g.width, g.height]).toEqual([1100, 750]);
    const outer = await outerPosition(app);
    await closeWindow(app);
    const saved = await savedState(env);
    expect(saved).toEqual({
      width: 1100,
      height: 750,
      ...outer,
      prev_x: 0,
      prev_y: 0,
      maximized: false,
      visible: true,
      decorated: true,
      fullscreen: false,
    });
  });

  it('comes back at the size and position it was resized and moved to', async () => {
    const env = world();
    app = await env.launch();
    wid = await app.windowId();
    await settledGeometry(app);
    await x(env, 'xdotool', 'windowsize', '--sync', wid, '900', '600');
    await x(env, 'xdotool', 'windowmove', '--sync', wid, '150', '100');
    placed = await settledGeometry(app);
    expect([placed.width, placed.height]).toEqual([900, 600]);
    expect(await outerPosition(app)).toEqual({ x: 150, y: 100 });
    await closeWindow(app);
    const saved = await savedState(env);
    expect(saved).toMatchObject({ width: 900, height: 600, x: 150, y: 100, maximized: false, visible: true });

    app = await env.launch();
    expect(await settledGeometry(app)).toEqual(placed);
    expect(await windowState(app)).toEqual({ maximized: false, fullscreen: false });
  });

  it('comes back maximised, and un-maximising gives the earlier geometry', async () => {
    const env = world();
    wid = await app.windowId();
    await x(env, 'wmctrl', '-i', '-r', wid, '-b', 'add,maximized_vert,maximized_horz');
    await waitFor('maximised', () => app.invoke<boolean>('window.is_maximized'));
    const maximised = await settledGeometry(app);
    await closeWindow(app);
    const saved = await savedState(env);
    expect(saved).toMatchObject({ width: 900, height: 600, maximized: true });

    app = await env.launch();
    wid = await app.windowId();
    await waitFor('maximised after the restart', () => app.invoke<boolean>('window.is_maximized'));
    expect(await settledGeometry(app)).toEqual(maximised);

    await x(env, 'wmctrl', '-i', '-r', wid, '-b', 'remove,maximized_vert,maximized_horz');
    await waitFor('un-maximised', async () => !(await app.invoke<boolean>('window.is_maximized')));
    expect(await settledGeometry(app)).toEqual(placed);
    await closeWindow(app);
    expect(await savedState(env)).toMatchObject({ width: 900, height: 600, maximized: false });
  });

  it('comes back full screen', async () => {
    const env = world();
    app = await env.launch();
    await settledGeometry(app);
    await app.keys('F11');
    await waitFor('full screen', () => app.invoke<boolean>('window.is_fullscreen'));
    await waitFor('the window to cover the screen', async () => {
      const g = await app.geometry();
      return g.width === SCREEN.width && g.height === SCREEN.height;
    });
    await closeWindow(app);
    // Full screen is not kept out of the size: the record holds the screen's size.
    expect(await savedState(env)).toMatchObject({ ...SCREEN, fullscreen: true, maximized: false });

    app = await env.launch();
    await waitFor('full screen after the restart', () => app.invoke<boolean>('window.is_fullscreen'));
    expect(await settledGeometry(app)).toEqual({ x: 0, y: 0, ...SCREEN });
    await waitFor('the page to know', () =>
      app.execute<boolean>(`return document.documentElement.getAttribute('data-fullscreen') === 'on';`),
    );
    await app.keys('F11');
    await waitFor('windowed', async () => !(await app.invoke<boolean>('window.is_fullscreen')));
    await closeWindow(app);
    expect(await savedState(env)).toMatchObject({ fullscreen: false });
  });
});

describe('a window-state file written by hand', () => {
  const world = worldWithWindowManager();
  let app: App | undefined;

  // A program left running by a failed case would take the next launch's place.
  afterEach(async () => {
    if (app && (await app.exitStatus()) === undefined) {
      process.kill(app.pid, 'SIGKILL');
      await app.waitForExit();
    }
    app = undefined;
  });

  const record = (fields: Partial<SavedRecord>) => ({
    width: 700,
    height: 500,
    x: 300,
    y: 200,
    prev_x: 0,
    prev_y: 0,
    maximized: false,
    visible: true,
    decorated: true,
    fullscreen: false,
    ...fields,
  });

  it.each<[string, string, (g: Geometry, app: App) => Promise<void> | void]>([
    ['not JSON', 'not json {', (g) => expect([g.width, g.height]).toEqual([1100, 750])],
    ['a list', '[1, 2, 3]', (g) => expect([g.width, g.height]).toEqual([1100, 750])],
    [
      'a field of the wrong type',
      JSON.stringify({ main: record({ width: '700' as unknown as number }) }),
      (g) => expect([g.width, g.height]).toEqual([1100, 750]),
    ],
    [
      'an extra key and another layout',
      `{"main":${JSON.stringify({ zoom: 3, ...record({}) })}}\n`,
      async (g, app) => {
        expect([g.width, g.height]).toEqual([700, 500]);
        expect(await outerPosition(app)).toEqual({ x: 300, y: 200 });
      },
    ],
    [
      'a position on no screen',
      JSON.stringify({ main: record({ x: 5000, y: -4000 }) }),
      (g) => {
        expect([g.width, g.height]).toEqual([700, 500]);
        // Placed by the window manager, somewhere on the screen.
        expect(g.x >= 0 && g.y >= 0 && g.x < SCREEN.width && g.y < SCREEN.height).toBe(true);
      },
    ],
  ])('holding %s: applied only when sound, and replaced at the next exit', async (_name, text, check) => {
    const env = world();
    await fs.mkdir(path.dirname(stateFile(env)), { recursive: true });
    await fs.writeFile(stateFile(env), text);
    const running = (app = await env.launch());
    await running.windowId();
    const g = await settledGeometry(running);
    await check(g, running);
    // Nothing is written while the program runs.
    expect(await fs.readFile(stateFile(env), 'utf8')).toBe(text);
    await closeWindow(running);
    expect(await savedState(env)).toMatchObject({ width: g.width, height: g.height, maximized: false });
  });

  it('is written into a configuration folder that does not exist yet', async () => {
    const env = world();
    await fs.rm(path.join(env.configHome, IDENTIFIER), { recursive: true, force: true });
    const running = (app = await env.launch());
    await settledGeometry(running);
    await closeWindow(running);
    expect(await savedState(env)).toMatchObject({ width: 1100, height: 750 });
  });
});

describe('a window on a screen scaled by two', () => {
  const world = worldWithWindowManager();

  it('keeps its geometry in device pixels', async () => {
    const env = world();
    const scaled = { env: { GDK_SCALE: '2' } };
    let app = await env.launch(scaled);
    const wid = await app.windowId();
    await settledGeometry(app);
    await x(env, 'xdotool', 'windowsize', '--sync', wid, '800', '600');
    await x(env, 'xdotool', 'windowmove', '--sync', wid, '120', '60');
    const placed = await settledGeometry(app);
    expect(await outerPosition(app)).toEqual({ x: 120, y: 60 });
    await closeWindow(app);
    // What the screen shows, not the toolkit's logical 400 × 300 at (60, 30).
    expect(await savedState(env)).toMatchObject({ width: 800, height: 600, x: 120, y: 60 });

    app = await env.launch(scaled);
    expect(await settledGeometry(app)).toEqual(placed);
    await closeWindow(app);
  });
});

// The sidebar by mouse, with real pointer events through X under a window
// manager: a note dragged onto a folder moves there with the open document
// following it, a drop onto the root folder's name brings it back, the
// sidebar's edge resizes it and the width survives a restart, and a name cut
// short shows whole on hover.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { startWindowManager } from './support/typing';
import { caretAtEnd, pointOf, treeRow } from './support/ui';

const execFileP = promisify(execFile);

const LONG_NAME = 'a note whose name is far too long for the sidebar to show it whole.md';

async function exists(p: string): Promise<boolean> {
  return fs.lstat(p).then(
    () => true,
    () => false,
  );
}

describe('the sidebar by mouse', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;
  let note: string;
  const at = (...parts: string[]) => path.join(notes, ...parts);
  const x = (...args: string[]) => execFileP('xdotool', args, { env: env.vars() });

  /** Presses the left button at one point, moves in small steps to another and lets go there. */
  async function dragBetween(from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
    const win = await app.windowId();
    const move = (px: number, py: number) =>
      x('mousemove', '--window', win, String(Math.round(px)), String(Math.round(py)));
    await move(from.x, from.y);
    await sleep(100);
    await x('mousedown', '1');
    const steps = 12;
    for (let i = 1; i <= steps; i++) {
      await move(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
      await sleep(40);
    }
    await sleep(150);
    await x('mouseup', '1');
  }

  const sidebarWidth = () =>
    app.execute<number>(
      'return Math.round(document.getElementById("sidebar").getBoundingClientRect().width);',
    );

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
    notes = path.join(env.work, 'notes');
    note = await env.file('notes/move-me.md', '# Move me\n\nBody.\n');
    await env.file('notes/box/already.md', '# Already\n');
    await env.file(`notes/${LONG_NAME}`, '# Long\n');
    app = await env.launch({ args: [note] });
    await waitFor('the note marked in the tree', () =>
      app.execute('return !!document.querySelector("#sidebar-tree .tree-file.current");'),
    );
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('shows the root folder name above the tree', async () => {
    const heading = await app.execute<{ text: string; title: string }>(
      'const h = document.getElementById("sidebar-root"); return { text: h.textContent, title: h.title };',
    );
    expect(heading).toEqual({ text: 'notes', title: notes });
  });

  it('moves the open note, with unsaved typing, onto a folder by a drag; the document follows', async () => {
    await caretAtEnd(app);
    await app.typeText(' edited');
    await waitFor('the document changed', async () => (await app.documentState()).dirty);

    await dragBetween(await pointOf(app, treeRow, [note]), await pointOf(app, treeRow, [at('box')]));
    const moved = at('box', 'move-me.md');
    await waitFor('the note moved', () => exists(moved));
    expect(await exists(note)).toBe(false);
    expect(await app.documentState()).toEqual({ currentPath: moved, dirty: true });
    // The tree shows the note in its new folder, marked as the open one.
    await waitFor('the note marked in its folder', () =>
      app.execute<boolean>(
        `const row = [...document.querySelectorAll('#sidebar-tree .tree-file')].find((r) => r.dataset.path === arguments[0]);
         return !!row && row.classList.contains('current') && row.getClientRects().length > 0;`,
        [moved],
      ),
    );

    // Saving writes the new file; the old path does not come back.
    await app.keys('ctrl+s');
    await waitFor('the save', async () => (await fs.readFile(moved, 'utf8')).includes('edited'));
    expect(await exists(note)).toBe(false);
  });

  it('brings it back to the root by a drop onto the root folder name', async () => {
    const moved = at('box', 'move-me.md');
    await dragBetween(
      await pointOf(app, treeRow, [moved]),
      await pointOf(app, 'return document.getElementById("sidebar-root");'),
    );
    await waitFor('the note back at the root', () => exists(note));
    expect(await exists(moved)).toBe(false);
    await waitFor('the editor to follow', async () => (await app.documentState()).currentPath === note);
    expect(await app.toast()).toBeNull();
  });

  it('refuses a folder dropped into itself with the move message', async () => {
    const box = at('box');
    const start = await pointOf(app, treeRow, [box]);
    await dragBetween(start, { x: start.x + 10, y: start.y + 1 });
    expect(await waitFor('the refusal', () => app.toast())).toBe(
      `Cannot move ${box}: Invalid argument (os error 22)`,
    );
    expect(await exists(path.join(box, 'already.md'))).toBe(true);
  });

  it('shows a name cut short whole on hover', async () => {
    const long = at(LONG_NAME);
    const point = await pointOf(app, treeRow, [long]);
    await x(
      'mousemove',
      '--window',
      await app.windowId(),
      String(Math.round(point.x)),
      String(Math.round(point.y)),
    );
    await waitFor(
      'the tooltip text',
      async () =>
        (await app.execute<string>(
          `return [...document.querySelectorAll('#sidebar-tree .tree-file')].find((r) => r.dataset.path === arguments[0]).title;`,
          [long],
        )) === LONG_NAME,
    );
    // A name that fits gets none.
    const short = await pointOf(app, treeRow, [note]);
    await x(
      'mousemove',
      '--window',
      await app.windowId(),
      String(Math.round(short.x)),
      String(Math.round(short.y)),
    );
    await waitFor(
      'no tooltip on a short name',
      async () =>
        (await app.execute<string>(
          `return [...document.querySelectorAll('#sidebar-tree .tree-file')].find((r) => r.dataset.path === arguments[0]).title;`,
          [note],
        )) === '',
    );
  });

  it('resizes by its edge within limits, resets on a double click, and keeps the width across a restart', async () => {
    expect(await sidebarWidth()).toBe(220);
    const edge = await app.execute<{ x: number; y: number }>(
      'const r = document.getElementById("sidebar-resizer").getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + 200 };',
    );
    await dragBetween(edge, { x: edge.x + 900, y: edge.y });
    await waitFor('the widest sidebar', async () => (await sidebarWidth()) === 600);
    await dragBetween({ x: edge.x + 380, y: edge.y }, { x: edge.x + 120, y: edge.y });
    await waitFor('the new width', async () => (await sidebarWidth()) === 340);

    const win = await app.windowId();
    const edgeNow = { x: edge.x + 120, y: edge.y };
    await x(
      'mousemove',
      '--window',
      win,
      String(Math.round(edgeNow.x)),
      String(Math.round(edgeNow.y)),
      'click',
      '--repeat',
      '2',
      '1',
    );
    await waitFor('the usual width', async () => (await sidebarWidth()) === 220);
    await dragBetween(edge, { x: edge.x + 80, y: edge.y });
    await waitFor('the width to keep', async () => (await sidebarWidth()) === 300);

    await app.requestClose();
    expect(await app.waitForExit(10000)).toBe(0);
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
    expect(await sidebarWidth()).toBe(300);
  });
});

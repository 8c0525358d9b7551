// A menu chosen from closes before the native dialog it opens is drawn: the
// File menu behind the save dialog and the toolbar's export list behind the
// print dialog are gone from the window while the dialog is up.

import { execFile } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { click } from './support/ui';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A digest of what the window shows in the box (viewport pixels; the web view fills the window). */
async function digest(app: App, box: Box): Promise<string> {
  const args = [path.join(here, 'support/window_digest.py'), await app.windowId()];
  args.push(...[box.x, box.y, box.width, box.height].map((n) => String(Math.round(n))));
  return (await execFileP('python3', args, { env: app.env.vars() })).stdout.trim();
}

function boxOf(app: App, selector: string): Promise<Box> {
  return app.execute<Box>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height };`,
    [selector],
  );
}

describe('menus in front of native dialogs', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    const note = await env.file('notes/plan.md', '# Plan\n\nSome text.\n');
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('the File menu is gone behind the save dialog', async () => {
    const section = '.menu-section[data-section="file"]';
    await click(app, `return document.querySelector('${section} .menu-title');`);
    await waitFor('the menu', () =>
      app.execute<boolean>(`return document.querySelector('${section}').classList.contains('open');`),
    );
    const menu = await boxOf(app, `${section} .menu-dropdown`);
    // Only the part of the menu left of where the centred dialog reaches.
    const band = { ...menu, width: Math.min(menu.width, 120) };
    await app.keys('Escape');
    await waitFor(
      'the menu closed',
      async () => !(await app.execute<boolean>(`return !!document.querySelector('.menu-section.open');`)),
    );
    await sleep(500);
    const closed = await digest(app, band);

    await click(app, `return document.querySelector('${section} .menu-title');`);
    const main = await app.windowId();
    await click(app, `return document.querySelector('${section} .menu-item[data-command="saveAs"]');`);
    const dialog = await waitFor('the save dialog', async () => {
      const others = (await app.visibleWindows()).filter((w) => w !== main);
      return others.length ? others[0] : undefined;
    });
    await sleep(1000);
    const behind = await digest(app, band);
    await execFileP('xdotool', ['windowfocus', '--sync', dialog], { env: env.vars() });
    await execFileP('xdotool', ['key', 'Escape'], { env: env.vars() });
    await waitFor('the dialog to close', async () => !(await app.visibleWindows()).includes(dialog));
    expect(behind).toBe(closed);
  });
});

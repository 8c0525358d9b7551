// View settings, breadcrumbs and the status line in the running program:
// zoom, width, theme, fullscreen and sidebar from their keys and buttons, and
// what of them survives a restart.

import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';

const NOTE = '# Plan\n\nBuy milk\n';

interface View {
  theme: string | null;
  width: string | null;
  sidebar: string | null;
  fullscreen: string | null;
  innerWidth: number;
  status: string;
  crumbs: string[][];
}

function view(app: App): Promise<View> {
  return app.execute<View>(`
    const root = document.documentElement;
    return {
      theme: root.getAttribute('data-theme'),
      width: root.getAttribute('data-width'),
      sidebar: root.getAttribute('data-sidebar'),
      fullscreen: root.getAttribute('data-fullscreen'),
      innerWidth: window.innerWidth,
      status: document.getElementById('statusbar').textContent,
      crumbs: [...document.getElementById('breadcrumbs').children].map((e) => [e.className, e.textContent]),
    };`);
}

/** Fullscreen needs a window manager; the env's processes all end with it. */
async function startWindowManager(env: TestEnv): Promise<void> {
  spawn('openbox', ['--sm-disable'], { env: env.vars(), stdio: 'ignore' });
  await waitFor('the window manager', async () => {
    const { stdout } = await promisify(execFile)('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
      env: env.vars(),
    });
    return stdout.includes('window id');
  });
}

const click = (app: App, id: string) => app.execute(`document.getElementById(arguments[0]).click();`, [id]);

describe('view settings of a running program', () => {
  let env: TestEnv;
  let app: App;
  let notePath: string;
  let plainWidth: number;

  beforeAll(async () => {
    env = await TestEnv.create();
    notePath = await env.file('notes/plan.md', NOTE);
    await startWindowManager(env);
    app = await env.launch({ args: [notePath] });
    await waitFor('the document', async () => (await view(app)).status.startsWith(notePath));
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('starts with the defaults, the path in the breadcrumbs and the status line', async () => {
    const v = await view(app);
    expect(v).toMatchObject({ theme: 'light', width: 'column', sidebar: 'shown', fullscreen: 'off' });
    expect(v.status).toMatch(new RegExp(`^${notePath} · 3 сл\\. · \\d+ зн\\. · 100% · сохранено$`));
    const folders = notePath.split('/').filter(Boolean).slice(0, -1);
    expect(v.crumbs).toEqual([
      ...folders.flatMap((f) => [
        ['breadcrumb-segment', f],
        ['breadcrumb-sep', '›'],
      ]),
      ['breadcrumb-current', 'plan.md'],
    ]);
    plainWidth = v.innerWidth;
  });

  it('Ctrl+= five times shows 150% and really scales the page', async () => {
    await app.keys('ctrl+equal', 'ctrl+equal', 'ctrl+equal', 'ctrl+equal', 'ctrl+equal');
    const v = await waitFor('150%', async () => {
      const now = await view(app);
      return now.status.includes(' · 150% · ') && now;
    });
    expect(v.innerWidth).toBeCloseTo(plainWidth / 1.5, -1);
  });

  it('Ctrl with the wheel zooms one tenth per notch', async () => {
    const xdotool = (...args: string[]) => promisify(execFile)('xdotool', args, { env: env.vars() });
    await xdotool('mousemove', '--window', await app.windowId(), '500', '400');
    await xdotool('keydown', 'ctrl', 'click', '5', 'keyup', 'ctrl');
    await waitFor('140%', async () => (await view(app)).status.includes(' · 140% · '));
    await xdotool('keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl');
    await waitFor('150%', async () => (await view(app)).status.includes(' · 150% · '));
  });

  it('F11 enters and leaves fullscreen for real; Escape leaves it too', async () => {
    const windowed = await app.geometry();
    await app.keys('F11');
    await waitFor('fullscreen', async () => (await view(app)).fullscreen === 'on');
    expect(await app.invoke('window.is_fullscreen')).toBe(true);
    await waitFor('the window to cover the screen', async () => {
      const g = await app.geometry();
      return g.width === 1280 && g.height === 800;
    });
    await app.keys('F11');
    await waitFor('windowed', async () => (await view(app)).fullscreen === 'off');
    expect(await app.invoke('window.is_fullscreen')).toBe(false);

    await app.keys('F11');
    await waitFor('fullscreen again', async () => (await view(app)).fullscreen === 'on');
    await app.keys('Escape');
    await waitFor('windowed again', async () => (await view(app)).fullscreen === 'off');
    expect(await app.invoke('window.is_fullscreen')).toBe(false);
    await waitFor('the windowed size', async () => {
      const g = await app.geometry();
      return g.width === windowed.width && g.height === windowed.height;
    });
  });

  it('the width and theme buttons and Ctrl+\\ switch their settings', async () => {
    await click(app, 'btn-width');
    await click(app, 'btn-theme'); // system → light
    await click(app, 'btn-theme'); // light → dark
    await app.keys('ctrl+backslash');
    const v = await waitFor('the sidebar hidden', async () => {
      const now = await view(app);
      return now.sidebar === 'hidden' && now;
    });
    expect(v).toMatchObject({ width: 'full', theme: 'dark' });
  });

  it('keeps zoom, width, theme and sidebar across a restart; the window comes back fullscreen', async () => {
    await app.keys('F11');
    await waitFor('fullscreen', async () => (await view(app)).fullscreen === 'on');
    await app.requestClose();
    expect(await app.waitForExit(10000)).toBe(0);

    app = await env.launch({ args: [notePath] });
    const v = await waitFor('the document', async () => {
      const now = await view(app);
      return now.status.startsWith(notePath) && now;
    });
    // The page keeps no fullscreen setting of its own: the window state brings
    // the window back fullscreen, and the page reads that at start-up.
    expect(v).toMatchObject({ theme: 'dark', width: 'full', sidebar: 'hidden', fullscreen: 'on' });
    expect(await app.invoke('window.is_fullscreen')).toBe(true);
    expect(v.status).toContain(' · 150% · ');
  });

  it('the counts follow typing', async () => {
    await app.execute(`document.querySelector('#editor .ProseMirror').focus();`);
    await app.keys('ctrl+End');
    await app.typeText(' and eggs');
    const status = await waitFor('the new count', async () => {
      const now = (await view(app)).status;
      return now.includes(' · 5 сл. · ') && now;
    });
    expect(status).toMatch(/ · (не )?сохранено$/);
  });
});

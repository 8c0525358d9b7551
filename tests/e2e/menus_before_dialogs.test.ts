// A menu chosen from is gone from the window before the native dialog it opens
// comes up. Printing holds the page until its dialog closes, so a menu that is
// still drawn when printing starts stays drawn behind the print dialog: that is
// read from the window's pixels, with the dialog moved aside. The file dialogs
// leave the page running, so there the page must have drawn a frame without
// the menu before it asks for the dialog.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { type Box, DirectProgram } from './support/direct_program';
import { click } from './support/ui';

const execFileP = promisify(execFile);

const NOTE = '# Plan\n\nSome text.\n';

/** Where the File menu's dropdown and the toolbar's export list are drawn (window pixels). */
interface Layout {
  fileMenu: Box;
  exportButton: { x: number; y: number };
  exportList: Box;
  pdfItem: { x: number; y: number };
}

async function boxOf(app: App, selector: string): Promise<Box> {
  return app.execute<Box>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height };`,
    [selector],
  );
}

const middle = (box: Box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

/** Reads the layout from the program under WebDriver, then ends it. */
async function readLayout(env: TestEnv, note: string): Promise<Layout> {
  const app = await env.launch({ args: [note] });
  await waitFor('the note', async () => (await app.documentState()).currentPath === note);
  await app.execute(`document.querySelector('.menu-section[data-section="file"]').classList.add('open');`);
  const fileMenu = await boxOf(app, '.menu-section[data-section="file"] .menu-dropdown');
  await app.execute(`document.querySelector('.menu-section[data-section="file"]').classList.remove('open');`);
  const exportButton = middle(await boxOf(app, '#btn-export'));
  await app.execute(`document.getElementById('export-dropdown').hidden = false;`);
  const exportList = await boxOf(app, '#export-dropdown');
  const pdfItem = middle(await boxOf(app, '#export-dropdown button[data-format="pdf"]'));
  // The session ends with the window, so the call gets no answer.
  await app.call('window.destroy').catch(() => undefined);
  await app.waitForExit();
  return { fileMenu, exportButton, exportList, pdfItem };
}

describe('the print dialog', () => {
  let env: TestEnv;
  let program: DirectProgram;
  let layout: Layout;

  beforeAll(async () => {
    env = await TestEnv.create();
    const note = await env.file('notes/plan.md', NOTE);
    layout = await readLayout(env, note);
    program = new DirectProgram(env);
    await program.start(note);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  /** Opens the print dialog with `choose`, and digests `box` with the dialog moved off it. */
  async function behindPrintDialog(box: Box, choose: () => Promise<void>): Promise<string> {
    await choose();
    const dialog = await program.dialog('the print dialog');
    // No window manager places it: it comes up over the window's top left corner.
    await program.x('windowmove', '--sync', dialog, String(Math.ceil(box.x + box.width) + 20), '0');
    await sleep(1000); // time for the window to draw what it shows now
    const seen = await program.digest(box);
    await program.x('windowfocus', '--sync', dialog);
    await program.x('key', 'Escape');
    await waitFor('the dialog to close', async () => !(await program.windows()).includes(dialog));
    await program.x('windowfocus', '--sync', program.window);
    await sleep(500);
    return seen;
  }

  it.each([
    [
      'the File menu, chosen from by keyboard',
      (l: Layout) => l.fileMenu,
      async (p: DirectProgram) => {
        await p.x('key', 'alt');
        // Down to "Печать…", the eighth item.
        await p.x('key', '--delay', '60', 'Down', 'Down', 'Down', 'Down', 'Down', 'Down', 'Down', 'Down');
      },
      async (p: DirectProgram) => {
        await p.x('key', 'Return');
      },
    ],
    [
      'the export list, chosen from with the mouse',
      (l: Layout) => l.exportList,
      (p: DirectProgram, l: Layout) => p.clickAt(l.exportButton),
      (p: DirectProgram, l: Layout) => p.clickAt(l.pdfItem),
    ],
    [
      'the File menu, left open while Ctrl+P is pressed',
      // Its top part only: below it the tree's marked row is drawn a shade
      // apart once a dialog has taken the window's focus before.
      (l: Layout) => ({ ...l.fileMenu, height: Math.min(l.fileMenu.height, 120) }),
      async (p: DirectProgram) => {
        await p.x('key', 'alt');
      },
      async (p: DirectProgram) => {
        await p.x('key', 'ctrl+p');
      },
    ],
  ])('%s is not drawn behind it', async (_name, where, open, choose) => {
    const box = where(layout);
    const closed = await program.digest(box);
    await open(program, layout);
    await waitFor('the menu drawn', async () => (await program.digest(box)) !== closed);
    expect(await behindPrintDialog(box, () => choose(program, layout))).toBe(closed);
  });
});

describe('the file dialogs', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    const note = await env.file('notes/plan.md', NOTE);
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  /**
   * Counts, in the page, the frames drawn between the moment `menu` stops
   * showing and the dialog request going to the host.
   */
  async function watchFrames(menu: string): Promise<void> {
    await app.execute(
      `const menu = document.querySelector(arguments[0]);
       const channel = window.webkit.messageHandlers.quiltpad;
       const post = channel.postMessage.bind(channel);
       const watch = (window.__frameWatch = { closedAt: null, frames: 0, asked: null });
       const tick = () => {
         if (watch.asked !== null) return;
         if (watch.closedAt !== null) watch.frames++;
         requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);
       let shown = false;
       const look = () => {
         const showing = menu.getClientRects().length > 0;
         shown ||= showing;
         if (shown && !showing && watch.closedAt === null) watch.closedAt = performance.now();
       };
       new MutationObserver(look).observe(document.body, { subtree: true, attributes: true });
       channel.postMessage = (message) => {
         look();
         if (watch.asked === null && String(message.cmd).startsWith('dialog.')) {
           watch.asked = { cmd: message.cmd, frames: watch.frames, closed: watch.closedAt !== null };
         }
         return post(message);
       };`,
      [menu],
    );
  }

  async function closeDialog(): Promise<void> {
    const main = await app.windowId();
    const dialog = await waitFor('the dialog', async () =>
      (await app.visibleWindows()).find((w) => w !== main),
    );
    const x = (...args: string[]) => execFileP('xdotool', args, { env: app.env.vars() });
    await x('windowfocus', '--sync', dialog);
    await x('key', 'Escape');
    await waitFor('the dialog to close', async () => !(await app.visibleWindows()).includes(dialog));
  }

  it.each([
    [
      'the File menu',
      '.menu-section[data-section="file"] .menu-dropdown',
      async () => {
        await click(app, `return document.querySelector('.menu-section[data-section="file"] .menu-title');`);
        await waitFor('the menu', () =>
          app.execute<boolean>(
            `return document.querySelector('.menu-section[data-section="file"]').classList.contains('open');`,
          ),
        );
        await click(app, `return document.querySelector('.menu-item[data-command="saveAs"]');`);
      },
    ],
    [
      'the export list',
      '#export-dropdown',
      async () => {
        await click(app, `return document.getElementById('btn-export');`);
        await waitFor('the list', () =>
          app.execute<boolean>(`return !document.getElementById('export-dropdown').hidden;`),
        );
        await click(app, `return document.querySelector('#export-dropdown button[data-format="html"]');`);
      },
    ],
    [
      'the File menu, left open while Ctrl+Shift+S is pressed',
      '.menu-section[data-section="file"] .menu-dropdown',
      async () => {
        await click(app, `return document.querySelector('.menu-section[data-section="file"] .menu-title');`);
        await waitFor('the menu', () =>
          app.execute<boolean>(
            `return document.querySelector('.menu-section[data-section="file"]').classList.contains('open');`,
          ),
        );
        await app.keys('ctrl+shift+s');
      },
    ],
  ])('%s has been drawn closed before the save dialog is asked for', async (_name, menu, choose) => {
    await watchFrames(menu);
    await choose();
    await closeDialog();
    const asked = await app.execute<{ cmd: string; frames: number; closed: boolean }>(
      'return window.__frameWatch.asked;',
    );
    expect(asked.cmd).toBe('dialog.save');
    expect(asked.closed).toBe(true);
    // A frame starts after the one that drew the closed menu: that one was painted.
    expect(asked.frames).toBeGreaterThanOrEqual(2);
  });
});

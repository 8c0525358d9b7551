// What a user does with the pointer and the keyboard, through X: clicks on
// page elements, the tree's context menus, the page's prompts, the caret put
// into the text. (WebDriver's own clicks can overtake key presses still queued
// in X; these do not.)

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { type App, waitFor } from './harness';

const execFileP = promisify(execFile);

/** A script body returning one element (or nothing), run with `args` as `arguments`. */
export type ElementScript = string;

/** The tree row of this path. */
export const treeRow: ElementScript = `return [...document.querySelectorAll('#sidebar-tree .tree-dir, #sidebar-tree .tree-file')].find((r) => r.dataset.path === arguments[0]);`;

/** The button of the open prompt with this text. */
export const promptButton: ElementScript = `return [...document.querySelectorAll('.modal-overlay button')].find((b) => b.textContent === arguments[0]);`;

/** The context menu's item with this text. */
export const menuItem: ElementScript = `return [...document.querySelectorAll('.context-menu button')].find((b) => b.textContent === arguments[0]);`;

/** The recent list's entry of this path. */
export const recentItem: ElementScript = `return [...document.querySelectorAll('#sidebar-recent .recent-item')].find((b) => b.title === arguments[0]);`;

/** Waits for the element and yields the viewport point at its middle (scrolled into view). */
export async function pointOf(
  app: App,
  script: ElementScript,
  args: unknown[] = [],
): Promise<{ x: number; y: number }> {
  return waitFor(`the element for ${JSON.stringify(args)}`, () =>
    app.execute<{ x: number; y: number } | null>(
      `const element = (() => { ${script} })();
       if (!element || element.getClientRects().length === 0) return null;
       element.scrollIntoView({ block: 'nearest' });
       const r = element.getBoundingClientRect();
       return { x: r.left + Math.min(r.width / 2, 40), y: r.top + r.height / 2 };`,
      args,
    ),
  );
}

/** Presses a mouse button at a viewport point of the window (the web view fills it). */
export async function clickAt(app: App, x: number, y: number, button = 1): Promise<void> {
  const win = await app.windowId();
  await execFileP(
    'xdotool',
    ['mousemove', '--window', win, String(Math.round(x)), String(Math.round(y)), 'click', String(button)],
    { env: app.env.vars() },
  );
}

/** A real click on the middle of the element. */
export async function click(
  app: App,
  script: ElementScript,
  args: unknown[] = [],
  button = 1,
): Promise<void> {
  const { x, y } = await pointOf(app, script, args);
  await clickAt(app, x, y, button);
}

/** The message of the open prompt, or null. */
export function promptMessage(app: App): Promise<string | null> {
  return app.execute<string | null>(
    `const p = document.querySelector('.modal-overlay p'); return p ? p.textContent : null;`,
  );
}

/** Waits for the prompt with this message. */
export async function waitForPrompt(app: App, message: string): Promise<void> {
  await waitFor(`the prompt "${message}"`, async () => (await promptMessage(app)) === message);
}

/** Waits until no prompt is open. */
export async function waitForNoPrompt(app: App): Promise<void> {
  await waitFor('the prompt to close', async () => (await promptMessage(app)) === null);
}

/** Right-clicks the tree row and chooses the context-menu item. */
export async function treeMenu(app: App, rowPath: string, item: string): Promise<void> {
  await click(app, treeRow, [rowPath], 3);
  await click(app, menuItem, [item]);
}

/** Puts the caret at the end of the document's last paragraph and the focus into the editor. */
export async function caretAtEnd(app: App): Promise<void> {
  await app.execute(`
    const view = document.querySelector('#editor .ProseMirror');
    const last = [...view.querySelectorAll('p')].pop();
    view.focus();
    const range = document.createRange();
    range.selectNodeContents(last);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
}

/** The status line's text. */
export function statusLine(app: App): Promise<string> {
  return app.execute<string>('return document.getElementById("statusbar").textContent;');
}

/** The paths of the recent list, in order. */
export function recentPaths(app: App): Promise<string[]> {
  return app.execute<string[]>(
    `return [...document.querySelectorAll('#sidebar-recent .recent-item')].map((b) => b.title);`,
  );
}

/** The paths of the tree rows marked as the open file. */
export function markedRows(app: App): Promise<string[]> {
  return app.execute<string[]>(
    `return [...document.querySelectorAll('#sidebar-tree .tree-file.current')].map((r) => r.dataset.path);`,
  );
}

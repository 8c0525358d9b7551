// The unsaved-changes prompt in the running program means what it says: while
// it is open the autosave writes nothing, "Discard" leaves the file as it was
// on disk, "Cancel" lets the autosave go on. Typed with real key presses, the
// prompt raised by a close request and by a click in the sidebar.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import { promisify } from 'node:util';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';

/** Clicks into the end of the document's last paragraph, as a user does before typing. */
async function caretAtEnd(app: App): Promise<void> {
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

function promptShown(app: App): Promise<boolean> {
  return app.execute<boolean>(
    `return [...document.querySelectorAll('.modal-overlay p')].some((p) => p.textContent === 'You have unsaved changes.');`,
  );
}

const execFileP = promisify(execFile);

/** A real left click, through X, on the middle of the element the script returns. */
async function clickThroughX(app: App, script: string, args: unknown[] = []): Promise<void> {
  const point = await app.execute<{ x: number; y: number } | null>(
    `const element = (() => { ${script} })();
     if (!element) return null;
     const r = element.getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    args,
  );
  if (!point) throw new Error('nothing to click');
  const win = await app.windowId();
  await execFileP(
    'xdotool',
    ['mousemove', '--window', win, String(Math.round(point.x)), String(Math.round(point.y)), 'click', '1'],
    { env: app.env.vars() },
  );
}

function clickPromptButton(app: App, label: string): Promise<void> {
  return clickThroughX(
    app,
    `return [...document.querySelectorAll('.modal-overlay button')].find((b) => b.textContent === arguments[0]);`,
    [label],
  );
}

function statusLine(app: App): Promise<string> {
  return app.execute<string>('return document.getElementById("statusbar").textContent;');
}

/** How the prompt is brought up while the typed word is younger than the autosave delay. */
const raisers: { name: string; quits: boolean; raise: (app: App, other: string) => Promise<void> }[] = [
  { name: 'a close request', quits: true, raise: (app) => app.requestClose() },
  {
    name: 'an open from the sidebar',
    quits: false,
    raise: async (app, other) => {
      const row = `return [...document.querySelectorAll('#sidebar-tree .tree-file')].find((r) => r.dataset.path === arguments[0]);`;
      await waitFor('the row of the other note', () =>
        app.execute<boolean>(`return !!(() => { ${row} })();`, [other]),
      );
      await clickThroughX(app, row, [other]);
    },
  },
];

describe.each(raisers)('the unsaved-changes prompt of $name', ({ quits, raise }) => {
  let env: TestEnv;
  let app: App;
  let note: string;
  let other: string;
  const original = '# Note\n\nbefore\n';

  beforeEach(async () => {
    env = await TestEnv.create();
    note = await env.file('notes/note.md', original);
    other = await env.file('notes/other.md', '# Other\n');
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
  });

  afterEach(async () => {
    await env?.dispose();
  });

  async function typeAndRaise(): Promise<void> {
    await caretAtEnd(app);
    await app.typeText(' typed');
    await raise(app, other);
    await waitFor('the prompt', () => promptShown(app));
    // Well past the autosave's wait: nothing may be written under the prompt.
    await sleep(3500);
    expect(await fs.readFile(note, 'utf8')).toBe(original);
    expect(await statusLine(app)).toMatch(/ · не сохранено$/);
    expect(await app.windowTitle()).toBe('● note.md — quiltpad');
  }

  it('writes nothing while it is open, and "Discard" leaves the file as it was', async () => {
    await typeAndRaise();
    await clickPromptButton(app, 'Discard');
    if (quits) {
      expect(await app.waitForExit()).toBe(0);
    } else {
      await waitFor('the other note', async () => (await app.documentState()).currentPath === other);
      await sleep(2500);
    }
    expect(await fs.readFile(note, 'utf8')).toBe(original);
  });

  it('"Cancel" keeps the edit and the autosave writes it afterwards', async () => {
    await typeAndRaise();
    await clickPromptButton(app, 'Cancel');
    await waitFor('the autosave', async () => (await fs.readFile(note, 'utf8')) !== original, 6000);
    expect(await fs.readFile(note, 'utf8')).toBe('# Note\n\nbefore typed\n');
    await waitFor('the clean state', async () => !(await app.documentState()).dirty);
    expect((await app.documentState()).currentPath).toBe(note);
  });
});

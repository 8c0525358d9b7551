// Dragging files and addresses onto the window with a real drag (a small GTK
// program offers them as a file manager or a browser would): a picture becomes
// a file beside the note, inserted where it was dropped; an address becomes a
// link; other files are refused with a message; a Markdown file opens.

import { execFile, spawn } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { png } from './support/png';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

/** Drags the addresses from a source window at the bottom right onto the point (x, y) of the screen. */
async function drag(env: TestEnv, addresses: string[], [x, y]: [number, number]): Promise<void> {
  const source = spawn(
    '/usr/bin/python3',
    [path.join(here, 'support/drag_source.py'), '1100', '650', ...addresses],
    {
      env: env.vars(),
      stdio: ['ignore', 'pipe', 'ignore'],
    },
  );
  try {
    await new Promise((resolve) => source.stdout!.once('data', resolve));
    await sleep(300);
    const xdo = (...args: string[]) => execFileP('xdotool', args, { env: env.vars() });
    await xdo('mousemove', '1130', '680');
    await sleep(100);
    await xdo('mousedown', '1');
    // Small steps first, past the toolkit's drag threshold, then across to the target.
    for (const [px, py] of [
      [1125, 675],
      [1115, 665],
      [1050, 600],
      [900, 500],
      [x + 10, y + 10],
      [x, y],
    ]) {
      await xdo('mousemove', String(px), String(py));
      await sleep(120);
    }
    await xdo('mouseup', '1');
    await sleep(300);
  } finally {
    source.kill();
  }
}

/** The screen point inside the editor's last paragraph (the window sits at the screen's corner). */
async function lastParagraph(app: App): Promise<[number, number]> {
  return app.execute<[number, number]>(`
    const p = [...document.querySelectorAll('#editor .ProseMirror > p')].pop();
    const r = p.getBoundingClientRect();
    return [Math.round(r.left + 5), Math.round(r.top + r.height / 2)];`);
}

describe('dropping onto the window', () => {
  let env: TestEnv;
  let app: App;
  let note: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    note = await env.file('notes/note.md', '# Note\n\nFirst paragraph.\n\nLast paragraph.\n');
    app = await env.launch();
    await app.openThroughEvent(note);
  }, 60000);

  afterAll(async () => {
    await env?.dispose();
  });

  it('copies a dropped picture beside the note and inserts it where it was dropped', async () => {
    const picture = png(36, 24, [90, 30, 160]);
    const dropped = await env.file('elsewhere/Снимок экрана.png', picture);
    await drag(env, [`file://${encodeURI(dropped)}`], await lastParagraph(app));
    const reference = await waitFor(
      'the reference',
      async () => /\]\((assets\/[0-9a-f]{16}\.png)\)/.exec(await app.markdown())?.[1],
    );
    expect(await fs.readFile(path.join(env.work, 'notes', reference))).toEqual(picture);
    const md = await app.markdown();
    expect(md.indexOf('First paragraph.')).toBeLessThan(md.indexOf(reference));
    await waitFor('the picture shown', () =>
      app.execute<boolean>(
        `return [...document.querySelectorAll('#editor img')].some((i) => i.complete && i.naturalWidth === 36);`,
      ),
    );
    expect(await app.pageUrl()).toMatch(/^quiltpad:\/\/localhost\/index\.html/);
  });

  it('makes a dropped address a link', async () => {
    await drag(env, ['https://example.org/dropped?x=1'], await lastParagraph(app));
    await waitFor('the link', () =>
      app.execute<boolean>(
        `return !!document.querySelector('#editor a[href="https://example.org/dropped?x=1"]');`,
      ),
    );
    expect(await app.markdown()).toContain('https://example.org/dropped?x=1');
  });

  it('refuses other files with a message and changes nothing', async () => {
    const before = await app.markdown();
    const other = await env.file('elsewhere/list.txt', 'not a note\n');
    await drag(env, [`file://${other}`], await lastParagraph(app));
    await waitFor(
      'the refusal',
      async () =>
        (await app.toast()) === 'Сюда можно перетащить заметку Markdown, картинку или ссылку: list.txt',
    );
    expect(await app.markdown()).toBe(before);
  });

  it('opens a dropped Markdown file', async () => {
    await app.keys('ctrl+s');
    await waitFor('saved', async () => !(await app.documentState()).dirty);
    const other = await env.file('elsewhere/другая заметка.md', '# Another note\n');
    await drag(env, [`file://${encodeURI(other)}`], await lastParagraph(app));
    await waitFor('the dropped note open', async () => (await app.documentState()).currentPath === other);
    expect(await app.markdown()).toContain('Another note');
  });
});

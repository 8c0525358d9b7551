// The save and export dialogs of the running program start where the user
// works: in the document's folder, or for a new document in the folder the
// sidebar shows, with the document's name and the right extension already
// filled in, so that accepting the dialog as it opens does the expected
// thing. A bare name typed into the save dialog is saved with ".md".

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { caretAtEnd, click } from './support/ui';

const execFileP = promisify(execFile);

const exists = (p: string) =>
  fs.access(p).then(
    () => true,
    () => false,
  );

/** Waits for the program's file dialog and gives it the keyboard focus. */
async function focusedDialog(app: App): Promise<{ id: string; x: (...args: string[]) => Promise<unknown> }> {
  const main = await app.windowId();
  const id = await waitFor('the dialog', async () => {
    const others = (await app.visibleWindows()).filter((w) => w !== main);
    return others.length ? others[0] : undefined;
  });
  const x = (...args: string[]) => execFileP('xdotool', args, { env: app.env.vars() });
  await waitFor('the dialog to take the focus', async () => {
    await x('windowfocus', '--sync', id);
    return (await execFileP('xdotool', ['getwindowfocus'], { env: app.env.vars() })).stdout.trim() === id;
  });
  await sleep(500); // the chooser fills in its name field once it is drawn
  return { id, x };
}

async function acceptDialog(app: App, typed?: string): Promise<void> {
  const { id, x } = await focusedDialog(app);
  if (typed !== undefined) {
    await x('key', '--clearmodifiers', 'ctrl+a');
    await x('type', '--delay', '10', typed);
    await sleep(500); // let the field's completion settle, or it takes the Return
  }
  await x('key', 'Return');
  await waitFor('the dialog to close', async () => !(await app.visibleWindows()).includes(id));
}

describe('dialogs of a program working in a notes folder', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;
  const at = (...parts: string[]) => path.join(notes, ...parts);

  beforeAll(async () => {
    env = await TestEnv.create();
    notes = path.join(env.work, 'notes');
    await env.file('notes/plan.md', '# Plan\n');
    // Started from elsewhere, so the dialogs cannot find the folder by chance.
    app = await env.launch({ args: [at('plan.md')], cwd: env.home });
    await waitFor('the note', async () => (await app.documentState()).currentPath === at('plan.md'));
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('export to HTML offers the note’s name with ".html" beside it', async () => {
    await click(app, 'return document.getElementById("btn-export");');
    await click(app, 'return document.querySelector(\'#export-dropdown button[data-format="html"]\');');
    await acceptDialog(app);
    await waitFor('the export', () => exists(at('plan.html')));
    expect(await fs.readFile(at('plan.html'), 'utf8')).toContain('<h1>Plan</h1>');
  });

  it('a new document is saved as "Untitled.md" in the sidebar’s folder', async () => {
    await app.keys('ctrl+n');
    await waitFor('the new document', async () => (await app.documentState()).currentPath === null);
    await caretAtEnd(app);
    await app.typeText('fresh');
    await app.keys('ctrl+s');
    await acceptDialog(app);
    await waitFor('the save', async () => (await app.documentState()).currentPath === at('Untitled.md'));
    expect(await fs.readFile(at('Untitled.md'), 'utf8')).toBe('fresh\n');
  });

  it('save as keeps ".md" on a bare typed name', async () => {
    await app.keys('ctrl+shift+s');
    await acceptDialog(app, 'renamed');
    await waitFor('the save', async () => (await app.documentState()).currentPath === at('renamed.md'));
    expect(await fs.readFile(at('renamed.md'), 'utf8')).toBe('fresh\n');
    expect(await exists(at('renamed'))).toBe(false);
  });
});

// Paths given relative to the working folder, on the command line and to a
// later launch, name the file the user meant and are kept in one absolute,
// normal form: the tree marks the file, the recent list holds the absolute
// path, and a rename from the tree takes the document along, so the autosave
// writes the renamed file and never brings the old name back.

import { promises as fs } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import { caretAtEnd, markedRows, recentPaths, treeMenu, waitForNoPrompt, waitForPrompt } from './support/ui';

const exists = (p: string) =>
  fs.access(p).then(
    () => true,
    () => false,
  );

describe('a program started with a relative path', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    notes = path.join(env.work, 'notes');
    await env.file('notes/a.md', '# A\n\nold\n');
    await env.file('notes/sub/c.md', '# C\n');
    app = await env.launch({ args: ['a.md'], cwd: notes });
    await waitFor('the note', async () => (await app.documentState()).currentPath !== null);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('opens it under its absolute path, marked in the tree and listed as recent', async () => {
    const a = path.join(notes, 'a.md');
    expect(await app.documentState()).toEqual({ currentPath: a, dirty: false });
    await waitFor('the mark in the tree', async () => (await markedRows(app)).includes(a));
    expect(await recentPaths(app)).toEqual([a]);
  });

  it('renamed from the tree, the autosave writes the new name and the old one stays gone', async () => {
    const a = path.join(notes, 'a.md');
    const b = path.join(notes, 'b.md');
    await treeMenu(app, a, 'Переименовать…');
    await waitForPrompt(app, 'Rename "a.md" to:');
    await app.keys('ctrl+a');
    await app.typeText('b.md');
    await app.keys('Return');
    await waitForNoPrompt(app);
    await waitFor('the rename', () => exists(b));
    await waitFor('the document to follow', async () => (await app.documentState()).currentPath === b);

    await caretAtEnd(app);
    await app.typeText(' new');
    await waitFor('the autosave', async () => (await fs.readFile(b, 'utf8')).includes('old new'), 8000);
    expect(await fs.readFile(b, 'utf8')).toBe('# A\n\nold new\n');
    expect(await exists(a)).toBe(false);
    await waitFor('the new name marked', async () => (await markedRows(app)).includes(b));
  });

  it('a later launch with a dotted relative path opens the file in normal form', async () => {
    const c = path.join(notes, 'sub', 'c.md');
    const handed = await env.run(['./sub/../sub//c.md'], { cwd: notes });
    expect(handed.status).toBe(0);
    await waitFor('the file open', async () => (await app.documentState()).currentPath === c);
    await waitFor('the mark in the tree', async () => (await markedRows(app)).includes(c));
    expect((await recentPaths(app))[0]).toBe(c);
  });
});

// The recent list and the rename prompt in the running program: renamed and
// moved files keep their entries under the new path, trashed ones lose them,
// a dead entry goes with a message when clicked, and a rename offers the
// name without its extension and keeps ".md" on a bare new name.

import { promises as fs } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import {
  click,
  promptButton,
  recentItem,
  recentPaths,
  treeMenu,
  waitForNoPrompt,
  waitForPrompt,
} from './support/ui';

const exists = (p: string) =>
  fs.access(p).then(
    () => true,
    () => false,
  );

describe('the recent list of a program working in a notes folder', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;
  const at = (...parts: string[]) => path.join(notes, ...parts);

  beforeAll(async () => {
    env = await TestEnv.create();
    notes = path.join(env.work, 'notes');
    await env.file('notes/first.md', '# First\n');
    await env.file('notes/plan.md', '# Plan\n');
    await env.file('notes/trash.md', '# Trash\n');
    await env.file('notes/last.md', '# Last\n');
    app = await env.launch({ args: [at('first.md')] });
    for (const name of ['plan.md', 'trash.md', 'last.md']) await app.openThroughEvent(at(name));
    expect(await recentPaths(app)).toEqual([at('last.md'), at('trash.md'), at('plan.md'), at('first.md')]);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('renaming offers the name without its extension, and a bare new name keeps ".md"', async () => {
    await treeMenu(app, at('plan.md'), 'Переименовать…');
    await waitForPrompt(app, 'Rename "plan.md" to:');
    // Typing replaces the selected part only.
    await app.typeText('ideas');
    expect(await app.execute('return document.querySelector(".modal-input").value;')).toBe('ideas.md');
    await app.keys('ctrl+a');
    await app.typeText('roadmap');
    await app.keys('Return');
    await waitForNoPrompt(app);
    await waitFor('the rename', () => exists(at('roadmap.md')));
    expect(await exists(at('roadmap'))).toBe(false);
    await waitFor('the entry renamed', async () => (await recentPaths(app)).includes(at('roadmap.md')));
    expect(await recentPaths(app)).toEqual([at('last.md'), at('trash.md'), at('roadmap.md'), at('first.md')]);
  });

  it('a trashed file leaves the list', async () => {
    await treeMenu(app, at('trash.md'), 'Удалить');
    await waitForPrompt(app, 'Delete "trash.md"? It will be moved to Trash.');
    await click(app, promptButton, ['Delete']);
    await waitFor('the file gone', async () => !(await exists(at('trash.md'))));
    await waitFor('the entry gone', async () => !(await recentPaths(app)).includes(at('trash.md')));
    expect(await recentPaths(app)).toEqual([at('last.md'), at('roadmap.md'), at('first.md')]);
  });

  it('a renamed entry opens its file, and one removed behind the program goes with a message', async () => {
    await click(app, recentItem, [at('roadmap.md')]);
    await waitFor(
      'the renamed file open',
      async () => (await app.documentState()).currentPath === at('roadmap.md'),
    );
    expect(await app.markdown()).toBe('# Plan\n');

    await fs.rm(at('first.md'));
    await click(app, recentItem, [at('first.md')]);
    const text = await waitFor('the message', () => app.toast());
    expect(text).toContain(at('first.md'));
    expect(text).toContain('No such file or directory');
    await waitFor('the entry gone', async () => !(await recentPaths(app)).includes(at('first.md')));
    expect((await app.documentState()).currentPath).toBe(at('roadmap.md'));
  });

  it("rename_path keeps a new name inside the item's folder, as a new file's name", async () => {
    for (const [newName, message] of [
      ['../escaped.md', 'Name cannot contain path separators'],
      [`${env.work}/escaped.md`, 'Name cannot contain path separators'],
      ['..', "Name cannot be '.' or '..'"],
    ]) {
      expect(await app.call('rename_path', { from: at('last.md'), newName })).toEqual({
        error: message,
        errorType: 'string',
      });
    }
    expect(await exists(at('last.md'))).toBe(true);
    expect(await exists(path.join(env.work, 'escaped.md'))).toBe(false);
  });
});

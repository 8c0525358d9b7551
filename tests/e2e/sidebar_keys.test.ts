// The sidebar's tree used by keyboard alone, with real key presses through X:
// going to the tree, moving in it, opening a note, renaming it, moving it
// through the row's menu and the folder dialog, and trashing it.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { promptMessage, waitForNoPrompt, waitForPrompt } from './support/ui';

const execFileP = promisify(execFile);

/** Long enough for a fresh prompt to take keys (it ignores those typed before it could be seen). */
const PROMPT_SEEN_MS = 500;

async function exists(p: string): Promise<boolean> {
  return fs.lstat(p).then(
    () => true,
    () => false,
  );
}

describe('the tree by keyboard alone', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;
  const at = (...parts: string[]) => path.join(notes, ...parts);
  const x = (...args: string[]) => execFileP('xdotool', args, { env: env.vars() });

  /** The path of the focused tree row, or the id of whatever else has the focus. */
  const focus = () =>
    app.execute<string>(`
      const el = document.activeElement;
      if (el && el.dataset && el.dataset.path !== undefined) return el.dataset.path;
      return el && el.closest('#editor') ? 'editor' : (el ? el.id || el.tagName : 'none');`);
  const focusBecomes = (expected: string) =>
    waitFor(`the focus on ${expected}`, async () => {
      const now = await focus();
      if (now !== expected) throw new Error(`the focus is on ${now}`);
      return true;
    });

  beforeAll(async () => {
    env = await TestEnv.create();
    notes = path.join(env.work, 'notes');
    const start = await env.file('notes/start.md', '# Start\n');
    await env.file('notes/inbox/draft.md', '# Draft\n');
    await env.file('notes/inbox/idea.md', '# Idea\n');
    await fs.mkdir(at('archive'));
    await env.file('notes/zeta.md', '# Zeta\n');
    app = await env.launch({ args: [start] });
    await waitFor('the note marked in the tree', () =>
      app.execute('return !!document.querySelector("#sidebar-tree .tree-file.current");'),
    );
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('goes to the tree with Ctrl+Shift+E, on the open note, and moves with the arrows and letters', async () => {
    await app.keys('ctrl+shift+e');
    await focusBecomes(at('start.md'));
    await app.keys('Home');
    await focusBecomes(at('archive'));
    await app.keys('End');
    await focusBecomes(at('zeta.md'));
    // Typed letters jump to the name that starts with them.
    await app.keys('i', 'n');
    await focusBecomes(at('inbox'));
    await app.keys('Right');
    await waitFor('the folder open', () =>
      app.execute(`return !!document.querySelector('[data-path="${at('inbox', 'idea.md')}"]');`),
    );
    expect(await focus()).toBe(at('inbox'));
    await app.keys('Right');
    await focusBecomes(at('inbox', 'draft.md'));
    // Escape gives the keyboard back to the editor.
    await app.keys('Escape');
    await focusBecomes('editor');
  });

  it('opens the note with Enter, the editor then taking the keys', async () => {
    await app.keys('ctrl+shift+e');
    await focusBecomes(at('inbox', 'draft.md'));
    await app.keys('Return');
    await waitFor(
      'the note open',
      async () => (await app.documentState()).currentPath === at('inbox', 'draft.md'),
    );
    await focusBecomes('editor');
  });

  it('renames it with F2, the editor following and the focus staying on it', async () => {
    await app.keys('ctrl+shift+e');
    await focusBecomes(at('inbox', 'draft.md'));
    await app.keys('F2');
    await waitForPrompt(app, 'Rename "draft.md" to:');
    await sleep(PROMPT_SEEN_MS);
    // The name before the extension is selected: typing replaces it.
    await app.typeText('plan');
    await app.keys('Return');
    await waitForNoPrompt(app);
    const renamed = at('inbox', 'plan.md');
    await waitFor('the file renamed', () => exists(renamed));
    expect(await exists(at('inbox', 'draft.md'))).toBe(false);
    await waitFor('the editor to follow', async () => (await app.documentState()).currentPath === renamed);
    await focusBecomes(renamed);
  });

  it('moves it through the row menu and the folder dialog', async () => {
    const from = at('inbox', 'plan.md');
    const to = at('archive', 'plan.md');
    const main = await app.windowId();
    await app.keys('shift+F10');
    await waitFor('the menu with its first item focused', async () =>
      app
        .execute(
          `return document.activeElement?.closest('.context-menu') ? document.activeElement.textContent : null;`,
        )
        .then((label) => label === 'Переименовать…'),
    );
    await app.keys('Down', 'Return');
    const dialog = await waitFor('the folder dialog', async () => {
      const others = (await app.visibleWindows()).filter((w) => w !== main);
      return others.length ? others[0] : undefined;
    });
    await waitFor('the dialog to take the focus', async () => {
      await x('windowfocus', '--sync', dialog);
      return (await x('getwindowfocus')).stdout.trim() === dialog;
    });
    await sleep(300); // the chooser settles its focus once it is drawn
    await x('key', '--clearmodifiers', 'alt+Home');
    await sleep(300);
    await x('key', '--clearmodifiers', 'ctrl+l');
    await x('type', '--delay', '10', at('archive'));
    await sleep(300);
    await x('key', 'Return');
    await waitFor('the dialog to close', async () => !(await app.visibleWindows()).includes(dialog));

    await waitFor('the note moved', () => exists(to));
    expect(await exists(from)).toBe(false);
    await waitFor('the editor to follow', async () => (await app.documentState()).currentPath === to);
    await focusBecomes(to);
  });

  it('trashes it with Delete after the question; the focus goes to the row in its place', async () => {
    const note = at('archive', 'plan.md');
    await app.keys('Delete');
    await waitForPrompt(app, 'Delete "plan.md"? It will be moved to Trash.');
    await sleep(PROMPT_SEEN_MS);
    // Cancel has the focus at first; the button before it deletes.
    await app.keys('shift+Tab', 'Return');
    await waitFor('the note in the trash', async () => !(await exists(note)));
    expect(await promptMessage(app)).toBeNull();
    expect(await fs.readdir(path.join(env.dataHome, 'Trash', 'info'))).toEqual(['plan.md.trashinfo']);
    expect((await app.documentState()).currentPath).toBeNull();
    // The emptied folder is all that remains of its branch: the focus goes to the row after it.
    await focusBecomes(at('inbox'));
  });

  it('the filter: Enter opens the first match, Escape empties it, Down goes into the tree', async () => {
    const filterValue = () =>
      app.execute<string>('return document.getElementById("sidebar-filter-input").value;');
    await app.keys('shift+Tab');
    await focusBecomes('sidebar-filter-input');
    // Enter straight after the typing: the match of what was typed opens.
    await app.typeText('ide');
    await app.keys('Return');
    // The document left by the trash is unsaved: the open asks first.
    await waitForPrompt(app, 'You have unsaved changes.');
    await sleep(PROMPT_SEEN_MS);
    await app.keys('Tab', 'Return');
    await waitFor(
      'the match open',
      async () => (await app.documentState()).currentPath === at('inbox', 'idea.md'),
    );

    // Back past the clear button, shown while the field holds text.
    await app.keys('ctrl+shift+e', 'shift+Tab');
    await focusBecomes('sidebar-filter-clear');
    await app.keys('shift+Tab');
    await focusBecomes('sidebar-filter-input');
    expect(await filterValue()).toBe('ide');
    await app.keys('Escape');
    await waitFor('the filter emptied', async () => (await filterValue()) === '');
    expect(await focus()).toBe('sidebar-filter-input');
    await app.keys('Down');
    await focusBecomes(at('archive'));
  });
});

// Reopening where the user left off, in the real program: quit with Ctrl+Q,
// start again without a file, and the note is back with its caret and its
// view and the sidebar at the folder it showed; a note deleted meanwhile is
// skipped without a word, and a file on the command line wins.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import { promisify } from 'node:util';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import { startWindowManager } from './support/typing';
import { click } from './support/ui';

/** A note of `count` numbered paragraphs under a heading. */
function note(title: string, count: number): string {
  const paragraphs = Array.from(
    { length: count },
    (_, i) => `Paragraph ${i + 1} of ${title}, in plain words.`,
  );
  return `# ${title}\n\n${paragraphs.join('\n\n')}\n`;
}

interface Where {
  scrollTop: number;
  /** The caret's block among the editor's, its text and the offset in it. */
  caretBlock: number;
  caretText: string;
  caretOffset: number;
  focused: boolean;
}

function where(app: App): Promise<Where> {
  return app.execute<Where>(`
    const scroller = document.getElementById('editor');
    const sel = getSelection();
    const node = sel.anchorNode;
    const element = node && (node.nodeType === 3 ? node.parentElement : node);
    const block = element && element.closest('#editor .ProseMirror > *');
    return {
      scrollTop: scroller.scrollTop,
      caretBlock: block ? [...block.parentElement.children].indexOf(block) : -1,
      caretText: block ? block.textContent : '',
      caretOffset: sel.anchorOffset,
      focused: document.activeElement?.classList.contains('ProseMirror') ?? false,
    };`);
}

/** Waits for the program to show `file` in its editor (or, with null, nothing). */
async function waitForDocument(app: App, file: string | null): Promise<void> {
  await waitFor(`the document ${file}`, async () => {
    const state = await app.documentState();
    const ready = await app.execute<boolean>(`return !!document.querySelector('#editor .ProseMirror');`);
    return state.currentPath === file && ready;
  });
}

const topRows = (app: App) =>
  app.execute<string[]>(
    `return [...document.querySelectorAll('#sidebar-tree > ul > li > .tree-dir, #sidebar-tree > ul > li > .tree-file')].map((r) => r.dataset.path);`,
  );

/** Turns the mouse wheel up `notches` times over the middle of the editor. */
async function wheelUp(app: App, notches: number): Promise<void> {
  const middle = await app.execute<{ x: number; y: number }>(`
    const r = document.getElementById('editor').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
  const args = ['mousemove', '--window', await app.windowId(), String(middle.x), String(middle.y)];
  await promisify(execFile)(
    'xdotool',
    [...args, 'click', '--repeat', String(notches), '--delay', '40', '4'],
    {
      env: app.env.vars(),
    },
  );
}

async function quitWithKeys(app: App): Promise<void> {
  await app.focus();
  await app.keys('ctrl+q');
  expect(await app.waitForExit(30000)).toBe(0);
}

describe('reopening where the user left off', () => {
  let env: TestEnv;
  let notes: string;
  const at = (...parts: string[]) => path.join(notes, ...parts);
  const sessionFile = () => path.join(env.home, '.local/state/quiltpad/session.json');

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
    notes = path.join(env.work, 'notes');
    // One note the first screen holds whole, one far longer than it reaches.
    await env.file('notes/deep/short.md', note('Short', 80));
    await env.file('notes/deep/long.md', note('Long', 1200));
    await env.file('notes/other.md', note('Other', 3));
    await env.file('elsewhere/given.md', note('Given', 3));
  });

  afterEach(async () => {
    // A test that stopped half-way leaves no program for the next one to meet.
    await env?.endPrograms();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it.each([
    ['a note its first screen holds', 'short.md', 12, true],
    ['a note far longer than its first screen', 'long.md', 40, false],
  ])(
    '%s comes back at its caret and view, with the sidebar at the folder it showed',
    async (_label, name, ups, firstScreen) => {
      const file = at('deep', name);
      let app = await env.launch({ args: [file] });
      await waitForDocument(app, file);
      // The user roots the sidebar one folder up, by its breadcrumb.
      await click(
        app,
        `return [...document.querySelectorAll('#breadcrumbs .breadcrumb-segment')].find((b) => b.textContent === 'notes');`,
      );
      await waitFor('the sidebar at the notes folder', async () => (await topRows(app)).includes(at('deep')));

      // Deep into the note: the caret near its end, then the view scrolled up away from it.
      await app.execute(`document.querySelector('#editor .ProseMirror').focus();`);
      await app.keys('ctrl+End', ...Array.from({ length: ups }, () => 'Up'), 'End', 'Left', 'Left', 'Left');
      await wheelUp(app, 4);
      const left = await waitFor('the view to settle', async () => {
        const first = await where(app);
        await new Promise((r) => setTimeout(r, 300));
        const second = await where(app);
        return first.scrollTop === second.scrollTop && first.scrollTop > 1000 && second;
      });
      expect(left.caretText).toMatch(/^Paragraph \d+ of /);
      await quitWithKeys(app);

      app = await env.launch({ args: [] });
      await waitForDocument(app, file);
      const back = await where(app);
      expect(back.caretBlock).toBe(left.caretBlock);
      expect(back.caretText).toBe(left.caretText);
      expect(back.caretOffset).toBe(left.caretOffset);
      expect(Math.abs(back.scrollTop - left.scrollTop)).toBeLessThanOrEqual(2);
      expect(back.focused).toBe(true);
      // No frame showed the note elsewhere: its first screen was drawn at the
      // place and the editor took over there, or (for a place further down than
      // the first screen reaches) nothing was shown before the editor.
      const marks = await app.execute<{
        painted: boolean;
        replaced: { scrollTop: number } | null;
        placed: { scrollTop: number } | null;
      }>(`
      const detail = (name) => performance.getEntriesByName(name)[0]?.detail ?? null;
      return {
        painted: performance.getEntriesByName('first-screen-painted').length > 0,
        replaced: detail('first-screen-replaced'),
        placed: detail('startup-document-placed'),
      };`);
      expect(Math.abs(marks.placed!.scrollTop - back.scrollTop)).toBeLessThanOrEqual(1);
      expect(marks.painted).toBe(firstScreen);
      if (firstScreen)
        expect(Math.abs(marks.replaced!.scrollTop - marks.placed!.scrollTop)).toBeLessThanOrEqual(1);
      else expect(marks.replaced).toBeNull();
      await waitFor('the sidebar at the notes folder again', async () =>
        (await topRows(app)).includes(at('deep')),
      );

      // Typing goes in at the caret.
      await app.focus();
      await app.typeText('Z');
      const line = left.caretText.slice(0, left.caretOffset) + 'Z' + left.caretText.slice(left.caretOffset);
      await waitFor('the typed letter at the caret', async () => (await app.markdown()).includes(line));
      await app.keys('ctrl+s');
      await waitFor('saved', async () => (await fs.readFile(file, 'utf8')).includes(line));
      await quitWithKeys(app);
    },
  );

  it('skips a note deleted meanwhile without a word, and forgets it', async () => {
    const file = at('deep', 'short.md');
    let app = await env.launch({ args: [file] });
    await waitForDocument(app, file);
    await quitWithKeys(app);
    await fs.rm(file);

    app = await env.launch({ args: [] });
    await waitFor('the sidebar at the folder left', async () =>
      (await topRows(app)).includes(at('deep', 'long.md')),
    );
    await waitForDocument(app, null);
    expect(await app.toast()).toBeNull();
    await waitFor('the session without the note', async () => {
      const stored = JSON.parse(await fs.readFile(sessionFile(), 'utf8')) as { document: string | null };
      return stored.document === null;
    });
    await quitWithKeys(app);
    await env.file('notes/deep/short.md', note('Short', 80));
  });

  it('keeps the place of a note left for another one, for the start that names it on the command line', async () => {
    const file = at('deep', 'short.md');
    let app = await env.launch({ args: [file] });
    await waitForDocument(app, file);
    await app.execute(`document.querySelector('#editor .ProseMirror').focus();`);
    await app.keys('ctrl+End', 'Up', 'Up', 'Up', 'Up', 'Home', 'Right', 'Right');
    await wheelUp(app, 3);
    const left = await waitFor('the view to settle', async () => {
      const first = await where(app);
      await new Promise((r) => setTimeout(r, 300));
      const second = await where(app);
      return first.scrollTop === second.scrollTop && first.scrollTop > 500 && second;
    });
    await app.openThroughEvent(at('other.md'));
    await waitForDocument(app, at('other.md'));
    await quitWithKeys(app);

    app = await env.launch({ args: [file] });
    await waitForDocument(app, file);
    const back = await where(app);
    expect([back.caretText, back.caretOffset]).toEqual([left.caretText, left.caretOffset]);
    expect(Math.abs(back.scrollTop - left.scrollTop)).toBeLessThanOrEqual(2);
    await quitWithKeys(app);
  });

  it('opens a file handed over by a later launch while the stored note is being reopened', async () => {
    const left = at('deep', 'long.md');
    let app = await env.launch({ args: [left] });
    await waitForDocument(app, left);
    await quitWithKeys(app);

    const given = path.join(env.work, 'elsewhere', 'given.md');
    const starting = env.launch({ args: [] });
    // As soon as the first window is up (the page still starting), a second launch hands its file over.
    await promisify(execFile)('xdotool', ['search', '--sync', '--onlyvisible', '--name', 'quiltpad'], {
      env: env.vars(),
      timeout: 60000,
    });
    const second = await env.run([given], { timeoutMs: 60000 });
    expect(second.status).toBe(0);
    app = await starting;
    await waitForDocument(app, given);
    expect(await app.toast()).toBeNull();
    await quitWithKeys(app);
  });

  it('opens a file named on the command line instead, with the sidebar at its folder', async () => {
    const left = at('deep', 'long.md');
    let app = await env.launch({ args: [left] });
    await waitForDocument(app, left);
    await quitWithKeys(app);

    const given = path.join(env.work, 'elsewhere', 'given.md');
    app = await env.launch({ args: [given] });
    await waitForDocument(app, given);
    await waitFor('the sidebar at the given file folder', async () => (await topRows(app)).includes(given));
    expect(await app.toast()).toBeNull();
    await quitWithKeys(app);
  });
});

describe('the recent folders of the File menu', () => {
  let env: TestEnv;
  const at = (...parts: string[]) => path.join(env.work, ...parts);
  const entries = (app: App) =>
    app.execute<string[]>(
      `return [...document.querySelectorAll('[data-command="recentFolders"] > .menu-submenu > .menu-subitem')].map((e) => e.textContent);`,
    );
  const highlighted = (app: App) =>
    app.execute<string | null>(
      `return document.querySelector('#menubar .active .menu-item-label')?.textContent ?? null;`,
    );

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
    await env.file('notes/deep/a.md', note('A', 3));
    await env.file('trip/b.md', note('B', 3));
    await env.file('elsewhere/c.md', note('C', 3));
  });

  afterEach(async () => {
    await env?.endPrograms();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('lists the folders the sidebar showed across restarts, the newest first; a gone one leaves with a message', async () => {
    let app = await env.launch({ args: [at('trip', 'b.md')] });
    await waitForDocument(app, at('trip', 'b.md'));
    await app.openThroughEvent(at('notes', 'deep', 'a.md'));
    await click(
      app,
      `return [...document.querySelectorAll('#breadcrumbs .breadcrumb-segment')].find((b) => b.textContent === 'notes');`,
    );
    await waitFor('the sidebar at the notes folder', async () =>
      (await topRows(app)).includes(at('notes', 'deep')),
    );
    await quitWithKeys(app);

    app = await env.launch({ args: [at('elsewhere', 'c.md')] });
    await waitForDocument(app, at('elsewhere', 'c.md'));
    // By keyboard: Alt opens the File menu, the arrows go down to the list and into it.
    await app.focus();
    await app.keys('alt');
    await app.keys('Down', 'Down', 'Down', 'Down', 'Down');
    expect(await highlighted(app)).toBe('Недавние папки');
    await app.keys('Right');
    expect(await entries(app)).toEqual([
      at('elsewhere'),
      at('notes'),
      at('notes', 'deep'),
      at('trip'),
      'Очистить список',
    ]);
    await app.keys('Down', 'Down', 'Return');
    await waitFor('the sidebar at the deep folder', async () =>
      (await topRows(app)).includes(at('notes', 'deep', 'a.md')),
    );

    // A folder gone meanwhile: chosen with the mouse, it leaves the list with a message.
    await fs.rm(at('trip'), { recursive: true });
    await click(app, `return document.querySelector('.menu-section[data-section="file"] .menu-title');`);
    await click(app, `return document.querySelector('[data-command="recentFolders"]');`);
    await click(
      app,
      `return [...document.querySelectorAll('.menu-subitem')].find((e) => e.textContent === arguments[0]);`,
      [at('trip')],
    );
    await waitFor('the message', async () => (await app.toast()) === `Папка не найдена: ${at('trip')}`);
    expect(await topRows(app)).toContain(at('notes', 'deep', 'a.md'));
    await app.keys('alt');
    expect(await entries(app)).toEqual([
      at('notes', 'deep'),
      at('elsewhere'),
      at('notes'),
      'Очистить список',
    ]);

    // Cleared, it stays empty after a restart.
    await app.keys('Escape');
    await click(app, `return document.querySelector('.menu-section[data-section="file"] .menu-title');`);
    await click(app, `return document.querySelector('[data-command="recentFolders"]');`);
    await click(app, `return document.querySelector('[data-command="recentFolders.clear"]');`);
    await quitWithKeys(app);
    app = await env.launch({ args: [at('elsewhere', 'c.md')] });
    await waitForDocument(app, at('elsewhere', 'c.md'));
    await app.focus();
    await app.keys('alt');
    expect(await entries(app)).toEqual([at('elsewhere'), 'Очистить список']);
  });
});

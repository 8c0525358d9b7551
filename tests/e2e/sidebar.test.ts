// The sidebar in the running program: the tree rooted at the open file's
// folder, its context menus and prompts driven with real pointer and key
// events, the move through the native folder dialog, the desktop trash, the
// name filter, the recent list, and the tree kept open across a focus change.

import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import type { ElementRef } from './support/webdriver';

const execFileP = promisify(execFile);

interface Row {
  path: string;
  text: string;
  kind: 'dir' | 'file';
  current: boolean;
  /** False when a collapsed folder above hides the row. */
  shown: boolean;
}

/** Every row of the tree, in document order. */
function rows(app: App): Promise<Row[]> {
  return app.execute<Row[]>(`
    return [...document.querySelectorAll('#sidebar-tree .tree-dir, #sidebar-tree .tree-file')].map((row) => ({
      path: row.dataset.path,
      text: row.textContent,
      kind: row.classList.contains('tree-dir') ? 'dir' : 'file',
      current: row.classList.contains('current'),
      shown: row.getClientRects().length > 0,
    }));`);
}

/** The texts of the rows directly inside the folder row's child list. */
function childTexts(app: App, folder: string): Promise<string[] | null> {
  return app.execute<string[] | null>(
    `const row = [...document.querySelectorAll('#sidebar-tree .tree-dir')]
       .find((r) => r.dataset.path === arguments[0]);
     const list = row && [...row.parentElement.children].find((c) => c.matches('ul.tree'));
     return list ? [...list.children].map((li) => li.firstElementChild.textContent) : null;`,
    [folder],
  );
}

function recentPaths(app: App): Promise<string[]> {
  return app.execute<string[]>(
    `return [...document.querySelectorAll('#sidebar-recent .recent-item')].map((b) => b.title);`,
  );
}

async function rowElement(app: App, rowPath: string): Promise<ElementRef> {
  return waitFor(`the row of ${rowPath}`, () =>
    app.execute<ElementRef | null>(
      `return [...document.querySelectorAll('#sidebar-tree .tree-dir, #sidebar-tree .tree-file')]
         .find((r) => r.dataset.path === arguments[0]) ?? null;`,
      [rowPath],
    ),
  );
}

/** A real left click on the row, as WebDriver clicks. */
async function clickRow(app: App, rowPath: string): Promise<void> {
  await app.session.click(await rowElement(app, rowPath));
}

/**
 * A right click at a viewport point, through X as a user makes it (the web
 * view fills the window). WebDriver's own pointer actions are no use here:
 * WebKitWebDriver reports the release of the right button as a left-button
 * click, which closes the menu the press has just opened.
 */
async function rightClickAt(app: App, x: number, y: number): Promise<void> {
  const win = await app.windowId();
  await execFileP(
    'xdotool',
    ['mousemove', '--window', win, String(Math.round(x)), String(Math.round(y)), 'click', '3'],
    {
      env: app.env.vars(),
    },
  );
}

/** Right-clicks the middle of the row and waits for the page's context menu. */
async function rightClickRow(app: App, rowPath: string): Promise<string[]> {
  await rowElement(app, rowPath);
  const { x, y } = await app.execute<{ x: number; y: number }>(
    `const row = [...document.querySelectorAll('#sidebar-tree .tree-dir, #sidebar-tree .tree-file')]
       .find((r) => r.dataset.path === arguments[0]);
     row.scrollIntoView({ block: 'center' });
     const r = row.getBoundingClientRect();
     return { x: r.left + Math.min(r.width / 2, 40), y: r.top + r.height / 2 };`,
    [rowPath],
  );
  await rightClickAt(app, x, y);
  return menuLabels(app);
}

function menuLabels(app: App): Promise<string[]> {
  return waitFor('the context menu', async () => {
    const labels = await app.execute<string[]>(
      `return [...document.querySelectorAll('.context-menu button')].map((b) => b.textContent);`,
    );
    return labels.length ? labels : undefined;
  });
}

/** Clicks the context menu's item with exactly this label. */
async function chooseMenuItem(app: App, label: string): Promise<void> {
  const item = await app.execute<ElementRef | null>(
    `return [...document.querySelectorAll('.context-menu button')].find((b) => b.textContent === arguments[0]) ?? null;`,
    [label],
  );
  if (!item) throw new Error(`no context menu item "${label}"`);
  await app.session.click(item);
}

/** Waits for the page's prompt with this message; answers with its field's initial text. */
async function waitForPrompt(app: App, message: string): Promise<string | null> {
  return waitFor(`the prompt "${message}"`, async () => {
    const p = await app.execute<{ message: string; value: string | null } | null>(`
      const overlay = document.querySelector('.modal-overlay');
      if (!overlay) return null;
      const input = overlay.querySelector('.modal-input');
      return { message: overlay.querySelector('p').textContent, value: input ? input.value : null };`);
    return p && p.message === message ? { value: p.value } : undefined;
  }).then((p) => p.value);
}

/** Types the answer over the prompt field's selected text and presses Enter. */
async function answerPrompt(app: App, text: string): Promise<void> {
  const input = await app.session.findElement('.modal-overlay .modal-input');
  await app.session.sendKeys(input, `${text}\uE007`);
  await waitFor(
    'the prompt to close',
    async () => !(await app.execute('return !!document.querySelector(".modal-overlay");')),
  );
}

async function clickPromptButton(app: App, label: string): Promise<void> {
  const button = await app.execute<ElementRef | null>(
    `return [...document.querySelectorAll('.modal-overlay button')].find((b) => b.textContent === arguments[0]) ?? null;`,
    [label],
  );
  if (!button) throw new Error(`no prompt button "${label}"`);
  await app.session.click(button);
}

async function exists(p: string): Promise<boolean> {
  return fs.lstat(p).then(
    () => true,
    () => false,
  );
}

describe('the sidebar of a program started without a file', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('answers a right-click on the empty tree with a hint and no menu', async () => {
    const app = await env.launch();
    const point = await app.execute<{ x: number; y: number; hit: string }>(`
      const box = document.getElementById('sidebar-tree').getBoundingClientRect();
      const x = box.left + 40, y = box.top + 40;
      return { x, y, hit: document.elementFromPoint(x, y).id };`);
    expect(point.hit).toBe('sidebar-tree');
    await rightClickAt(app, point.x, point.y);
    expect(await waitFor('the hint', () => app.toast())).toBe('Сначала откройте папку');
    expect(await app.execute('return document.querySelectorAll(".context-menu").length;')).toBe(0);
    // Nothing but the program's own window: the web view's menu stayed away too.
    expect(await app.visibleWindows()).toEqual([await app.windowId()]);
  });
});

describe('the sidebar of a program started with a note', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;
  let start: string;
  const x = (...args: string[]) => execFileP('xdotool', args, { env: env.vars() });
  const at = (...parts: string[]) => path.join(notes, ...parts);

  beforeAll(async () => {
    env = await TestEnv.create();
    notes = path.join(env.work, 'notes');
    start = await env.file('notes/start.md', '# Start\n');
    for (const f of [
      'B.md',
      'a.md',
      'zebra.md',
      'Ézu.md',
      'éa.md',
      'Ёлка.md',
      'ёж.md',
      'Яблоко.md',
      'ангел.md',
    ]) {
      await env.file(`notes/order/${f}`, `# ${f}\n`);
    }
    await fs.mkdir(at('order/C'));
    await fs.mkdir(at('order/b'));
    await env.file('notes/sub/alpha-notes.md', '# Alpha\n');
    await env.file('notes/sub/deeper/inner.md', '# Inner\n');
    await fs.symlink('../sub', at('order/linked'));
    await env.file('notes/Alpine/peak.md', '# Peak\n');
    await env.file('notes/trashme/keep.md', '# Keep me\n');
    await fs.mkdir(at('archive'));
    await env.file('notes/readme.txt', 'plain\n');
    await env.file('notes/alpaca.md', '# Alpaca\n');
    app = await env.launch({ args: [start] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === start);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it("is rooted at the note's folder, marks the note and lists it as recent", async () => {
    const shown = await waitFor('the tree', async () => {
      const r = await rows(app);
      return r.some((row) => row.current) && r;
    });
    expect(shown.map((r) => r.text)).toEqual([
      '▸ Alpine',
      '▸ archive',
      '▸ order',
      '▸ sub',
      '▸ trashme',
      'alpaca.md',
      'readme.txt',
      'start.md',
    ]);
    expect(shown.every((r) => path.dirname(r.path) === notes)).toBe(true);
    expect(shown.filter((r) => r.current).map((r) => r.path)).toEqual([start]);
    expect(await recentPaths(app)).toEqual([start]);
  });

  it('lists a folder in its sort order when clicked: folders first, lower-case forms, links as files', async () => {
    await clickRow(app, at('order'));
    const children = await waitFor('the folder listed', () => childTexts(app, at('order')));
    expect(children).toEqual([
      '▸ b',
      '▸ C',
      'a.md',
      'B.md',
      'linked',
      'zebra.md',
      'éa.md',
      'Ézu.md',
      'ангел.md',
      'Яблоко.md',
      'ёж.md',
      'Ёлка.md',
    ]);
    expect((await rows(app)).find((r) => r.path === at('order/linked'))?.kind).toBe('file');
    // A second click folds it away again.
    await clickRow(app, at('order'));
    await waitFor('the folder folded', async () => {
      const r = await rows(app);
      return (
        r.find((row) => row.path === at('order'))?.text === '▸ order' &&
        !r.find((row) => row.path === at('order/a.md'))?.shown
      );
    });
  });

  it('creates a note from the menu of the empty space below the rows and opens it', async () => {
    const point = await app.execute<{ x: number; y: number; hit: string }>(`
      const tree = document.getElementById('sidebar-tree');
      const last = [...tree.querySelectorAll('.tree-dir, .tree-file')].pop().getBoundingClientRect();
      const box = tree.getBoundingClientRect();
      const x = last.left + 20, y = (last.bottom + box.bottom) / 2;
      return { x, y, hit: document.elementFromPoint(x, y).id };`);
    expect(point.hit).toBe('sidebar-tree');
    await rightClickAt(app, point.x, point.y);
    expect(await menuLabels(app)).toEqual(['Новый файл', 'Новая папка']);
    await chooseMenuItem(app, 'Новый файл');
    expect(await waitForPrompt(app, 'Имя файла:')).toBe('note');
    await answerPrompt(app, 'plan');

    const plan = at('plan.md');
    await waitFor('the new note open', async () => (await app.documentState()).currentPath === plan);
    expect(await fs.readFile(plan, 'utf8')).toBe('');
    const row = await waitFor('its row marked', async () =>
      (await rows(app)).find((r) => r.path === plan && r.current),
    );
    expect(row.text).toBe('plan.md');
  });

  it('renames the open note from its menu; the editor follows it', async () => {
    const plan = at('plan.md');
    expect(await rightClickRow(app, plan)).toEqual(['Переименовать…', 'Переместить…', 'Удалить']);
    expect(
      await app.execute(
        'return document.querySelector(".context-menu button:last-child").classList.contains("danger");',
      ),
    ).toBe(true);
    await chooseMenuItem(app, 'Переименовать…');
    expect(await waitForPrompt(app, 'Rename "plan.md" to:')).toBe('plan.md');
    // Only the name before the extension is selected: typing replaces just that.
    await answerPrompt(app, 'план');

    const renamed = at('план.md');
    await waitFor('the renamed row', async () =>
      (await rows(app)).find((r) => r.path === renamed && r.current),
    );
    expect(await exists(plan)).toBe(false);
    expect(await exists(renamed)).toBe(true);
    expect(await app.documentState()).toEqual({ currentPath: renamed, dirty: false });
  });

  it('puts a deleted folder into the desktop trash as one item naming its former path', async () => {
    const folder = at('trashme');
    await rightClickRow(app, folder);
    expect(await menuLabels(app)).toEqual([
      'Новый файл',
      'Новая папка',
      'Переименовать…',
      'Переместить…',
      'Удалить',
    ]);
    await chooseMenuItem(app, 'Удалить');
    await waitForPrompt(app, 'Delete "trashme"? It will be moved to Trash.');
    await clickPromptButton(app, 'Delete');

    await waitFor('the folder gone', async () => !(await exists(folder)));
    await waitFor('the row gone', async () => !(await rows(app)).some((r) => r.path === folder));
    const trash = path.join(env.dataHome, 'Trash');
    expect(await fs.readdir(path.join(trash, 'info'))).toEqual(['trashme.trashinfo']);
    const info = await fs.readFile(path.join(trash, 'info', 'trashme.trashinfo'), 'utf8');
    const lines = info.split('\n');
    expect(lines[0]).toBe('[Trash Info]');
    const recorded = lines.find((l) => l.startsWith('Path='));
    expect(decodeURIComponent(recorded!.slice('Path='.length))).toBe(folder);
    expect(lines.some((l) => /^DeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/.test(l))).toBe(true);
    expect(await fs.readFile(path.join(trash, 'files', 'trashme', 'keep.md'), 'utf8')).toBe('# Keep me\n');
  });

  it('moves the open note into the folder picked in the folder dialog', async () => {
    const from = at('план.md');
    const to = at('archive', 'план.md');
    const main = await app.windowId();
    await rightClickRow(app, from);
    await chooseMenuItem(app, 'Переместить…');

    const dialog = await waitFor('the folder dialog', async () => {
      const others = (await app.visibleWindows()).filter((w) => w !== main);
      return others.length ? others[0] : undefined;
    });
    await waitFor('the dialog to take the focus', async () => {
      await x('windowfocus', '--sync', dialog);
      return (await x('getwindowfocus')).stdout.trim() === dialog;
    });
    await sleep(300); // the chooser settles its focus once it is drawn
    // It opens on its recent files, where a typed location is not taken:
    // go to the home folder first, then type the destination and accept it.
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
    // The document still lies inside the shown tree: the root stays, and the
    // note is shown and marked in its new folder.
    const shown = await waitFor('the note marked in its new folder', async () => {
      const r = await rows(app);
      return r.some((row) => row.path === to && row.current && row.shown) && r;
    });
    expect(shown.filter((r) => r.current).map((r) => r.path)).toEqual([to]);
    expect(shown.some((r) => r.path === start)).toBe(true);
    expect(await app.toast()).toBeNull();
  });

  it('trashing the open note leaves it in the editor without a path, as changed', async () => {
    const note = at('archive', 'план.md');
    await rightClickRow(app, note);
    await chooseMenuItem(app, 'Удалить');
    await waitForPrompt(app, 'Delete "план.md"? It will be moved to Trash.');
    await clickPromptButton(app, 'Delete');

    await waitFor('the note gone', async () => !(await exists(note)));
    await waitFor('the document detached', async () => (await app.documentState()).currentPath === null);
    expect((await app.documentState()).dirty).toBe(true);
    const info = await fs.readdir(path.join(env.dataHome, 'Trash', 'info'));
    expect(info.sort()).toEqual(['trashme.trashinfo', 'план.md.trashinfo']);
  });

  it('the recent list opens a file, and drops one that is gone', async () => {
    // The renamed and moved note kept one entry, which went with the note into the trash.
    expect(await recentPaths(app)).toEqual([start]);
    const item = (p: string) =>
      app.execute<ElementRef | null>(
        `return [...document.querySelectorAll('#sidebar-recent .recent-item')].find((b) => b.title === arguments[0]) ?? null;`,
        [p],
      );
    // The detached note is still unsaved, so the open asks first.
    await app.session.click((await item(start))!);
    await waitForPrompt(app, 'You have unsaved changes.');
    await clickPromptButton(app, 'Discard');
    await waitFor('the note open', async () => (await app.documentState()).currentPath === start);
    expect((await app.documentState()).dirty).toBe(false);

    const gone = await env.file('notes/gone.md', '# Gone\n');
    await app.openThroughEvent(gone);
    await app.openThroughEvent(start);
    expect(await recentPaths(app)).toEqual([start, gone]);
    await fs.rm(gone);
    await app.session.click((await item(gone))!);
    const text = await waitFor('the failure in the toast', () => app.toast());
    expect(text).toBe(`Cannot stat ${gone}: No such file or directory (os error 2)`);
    await waitFor('the entry dropped', async () => !(await recentPaths(app)).includes(gone));
    expect((await app.documentState()).currentPath).toBe(start);
  });

  it('the name filter shows the matching items under their folders, all open', async () => {
    const input = await app.session.findElement('#sidebar-filter-input');
    await app.session.sendKeys(input, 'ALP');
    const filtered = await waitFor('the filtered tree', async () => {
      const r = await rows(app);
      return r.some((row) => row.path === at('sub/alpha-notes.md')) && r;
    });
    expect(filtered.map((r) => [r.text, r.shown])).toEqual([
      ['▾ Alpine', true],
      ['▾ sub', true],
      ['alpha-notes.md', true],
      ['alpaca.md', true],
    ]);
    expect(await childTexts(app, at('Alpine'))).toEqual([]);
    expect(await app.execute('return document.getElementById("sidebar-filter-clear").hidden;')).toBe(false);

    // A file row of the filtered tree opens like any other.
    await clickRow(app, at('alpaca.md'));
    await waitFor('the match open', async () => (await app.documentState()).currentPath === at('alpaca.md'));

    await app.session.click(await app.session.findElement('#sidebar-filter-clear'));
    await waitFor('the lazy tree back', async () => (await rows(app)).some((r) => r.path === start));
    expect(await app.execute('return document.getElementById("sidebar-filter-clear").hidden;')).toBe(true);
    expect((await rows(app)).map((r) => r.text)).toContain('▸ sub');

    await app.session.sendKeys(input, 'ёл');
    const cyrillic = await waitFor('the Cyrillic match', async () => {
      const r = await rows(app);
      return r.some((row) => row.path === at('order/Ёлка.md')) && r;
    });
    expect(cyrillic.map((r) => r.text)).toEqual(['▾ order', 'Ёлка.md']);
    await app.session.click(await app.session.findElement('#sidebar-filter-clear'));
    await waitFor('the lazy tree back', async () => (await rows(app)).some((r) => r.path === start));
  });

  describe('across a focus change', () => {
    let other: ChildProcess | undefined;

    afterAll(() => {
      if (other?.exitCode === null) other.kill('SIGKILL');
    });

    it('keeps a folder and its subfolder open, with their contents read again', async () => {
      await clickRow(app, at('sub'));
      await clickRow(app, at('sub/deeper'));
      await waitFor('both open', async () => (await childTexts(app, at('sub/deeper')))?.includes('inner.md'));
      // Appears only if the regained focus really lists the folders again.
      await env.file('notes/sub/deeper/fresh.md', '# Fresh\n');

      const main = await app.windowId();
      other = spawn('xmessage', ['-name', 'sidebar-other', 'another window'], {
        env: env.vars(),
        stdio: 'ignore',
      });
      const otherId = await waitFor('the other window', async () => {
        const { stdout } = await x('search', '--onlyvisible', '--classname', 'sidebar-other').catch(() => ({
          stdout: '',
        }));
        return stdout.trim().split('\n').filter(Boolean)[0];
      });
      await waitFor('the other window focused', async () => {
        await x('windowfocus', '--sync', otherId);
        return (await x('getwindowfocus')).stdout.trim() === otherId;
      });
      await sleep(300);
      expect(await childTexts(app, at('sub/deeper'))).toEqual(['inner.md']);

      await waitFor('the program focused again', async () => {
        await x('windowfocus', '--sync', main);
        return (await x('getwindowfocus')).stdout.trim() === main;
      });
      await waitFor('the refreshed subfolder', async () =>
        (await childTexts(app, at('sub/deeper')))?.includes('fresh.md'),
      );
      const shown = await rows(app);
      const byPath = new Map(shown.map((r) => [r.path, r]));
      expect(byPath.get(at('sub'))?.text).toBe('▾ sub');
      expect(byPath.get(at('sub/deeper'))?.text).toBe('▾ deeper');
      expect(byPath.get(at('sub/deeper/fresh.md'))?.shown).toBe(true);
      expect(byPath.get(at('sub/deeper/inner.md'))?.shown).toBe(true);
      expect(byPath.get(at('alpaca.md'))?.current).toBe(true);
    });
  });
});

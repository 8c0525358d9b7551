// The quick-open switcher in the running program, driven by real key presses
// and clicks through X under a window manager: Ctrl+Shift+P over a folder of
// notes, a fuzzy name, the arrows, Enter and a click, Escape, and the
// unsaved-changes question on the way. Also the editor kit's own texts in
// the interface's language.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { type App, TestEnv, sleep, waitFor } from './support/harness';
import {
  answerPrompt,
  caretInFirstParagraph,
  centreOf,
  clickAt,
  shownPrompt,
  startWindowManager,
} from './support/typing';

const execFileP = promisify(execFile);

interface Shown {
  open: boolean;
  focused: boolean;
  value: string;
  rows: { path: string; text: string; selected: boolean; marked: string }[];
}

function switcher(app: App): Promise<Shown> {
  return app.execute<Shown>(`
    const input = document.querySelector('.quick-open-input');
    return {
      open: !!input,
      focused: !!input && document.activeElement === input,
      value: input ? input.value : '',
      rows: [...document.querySelectorAll('.quick-open-item')].map((row) => ({
        path: row.dataset.path,
        text: row.textContent,
        selected: row.getAttribute('aria-selected') === 'true',
        marked: [...row.querySelectorAll('.quick-open-hit')].map((m) => m.textContent).join(''),
      })),
    };`);
}

async function currentPath(app: App): Promise<string | null> {
  return (await app.execute<{ currentPath: string | null }>('return window.__quiltpadTest.documentState();'))
    .currentPath;
}

async function waitOpened(app: App, path: string): Promise<void> {
  await waitFor(`${path} open in the editor`, async () => (await currentPath(app)) === path);
}

/** Opens the switcher with the real shortcut and waits until its field has the keyboard. */
async function openSwitcher(app: App): Promise<void> {
  // A switcher that an earlier failure left open would take the keys.
  if ((await switcher(app)).open) {
    await app.keys('Escape');
    await waitFor('the switcher closed', async () => !(await switcher(app)).open);
  }
  await app.keys('ctrl+shift+p');
  await waitFor('the switcher with its field focused', async () => (await switcher(app)).focused);
}

/** Types into the switcher's field with real keys and waits until it holds the whole text. */
async function typeQuery(app: App, text: string): Promise<void> {
  await app.typeText(text);
  await waitFor(`"${text}" in the field`, async () => (await switcher(app)).value.endsWith(text));
}

/** Waits until the first row is the expected one. */
async function firstRowIs(app: App, path: string): Promise<Shown> {
  return waitFor(`${path} first in the switcher`, async () => {
    const shown = await switcher(app);
    return shown.rows[0]?.path === path ? shown : undefined;
  });
}

describe('quick open', () => {
  let env: TestEnv;
  let app: App;
  let folder: string;
  const note = (name: string) => `${folder}/${name}`;

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
    const files: Record<string, string> = {
      'start.md': '# Start\n\nfirst paragraph\n',
      'projects/meeting-notes.md': '# Meeting notes\n\nagenda\n',
      'projects/minutes.md': '# Minutes\n\ntext\n',
      'journal/журнал-январь.md': '# Январь\n\nтекст\n',
      'archive/2019/old-plan.md': '# Old plan\n\ntext\n',
      'picture.png': 'not really a picture',
    };
    for (const [name, text] of Object.entries(files)) await env.file(`notes/${name}`, text);
    // 20,000 neighbours, so that the name is found among many and the
    // folder's listing takes a while to come.
    const bulk = Array.from({ length: 20000 }, (_, i) => `notes/bulk/${i % 400}/note-${i}.md`);
    for (let at = 0; at < bulk.length; at += 1000) {
      await Promise.all(bulk.slice(at, at + 1000).map((name) => env.file(name, '# Note\n')));
    }
    folder = `${env.work}/notes`;
    app = await env.launch({ args: [note('start.md')] });
    await waitFor('the sidebar rooted at the notes', () =>
      app.execute<boolean>(`return !!document.querySelector('#sidebar-tree .tree-dir');`),
    );
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('finds a note by a fuzzy name typed into the switcher and opens it with Enter', async () => {
    await openSwitcher(app);
    await typeQuery(app, 'mtgnts');
    const shown = await firstRowIs(app, note('projects/meeting-notes.md'));
    expect(shown.rows[0]).toMatchObject({
      selected: true,
      text: 'meeting-notes.mdprojects',
      marked: 'mtgnts',
    });
    await app.keys('Return');
    await waitOpened(app, note('projects/meeting-notes.md'));
    expect((await switcher(app)).open).toBe(false);
    // The keyboard is back in the editor.
    await waitFor('the focus in the editor', () =>
      app.execute<boolean>(`return !!document.activeElement?.closest('#editor .ProseMirror');`),
    );
  });

  it('lists recent files first, moves with the arrows and wraps, and opens a clicked row', async () => {
    await openSwitcher(app);
    // The open note is not offered first: the one before it is.
    await firstRowIs(app, note('start.md'));
    await typeQuery(app, 'mnts');
    const both = await waitFor('both notes with those letters', async () => {
      const shown = await switcher(app);
      return shown.rows.length === 2 ? shown : undefined;
    });
    expect(both.rows.map((r) => r.path).sort()).toEqual([
      note('projects/meeting-notes.md'),
      note('projects/minutes.md'),
    ]);
    const selectedAt = async () => (await switcher(app)).rows.findIndex((r) => r.selected);
    await app.keys('Up');
    await waitFor('the selection wrapped to the last row', async () => (await selectedAt()) === 1);
    await app.keys('Down');
    await waitFor('the selection wrapped to the first row', async () => (await selectedAt()) === 0);
    const point = await centreOf(app, '.quick-open-item', note('projects/minutes.md'));
    await clickAt(app, point);
    await waitOpened(app, note('projects/minutes.md'));
  });

  it('closes with Escape, leaving the document and giving the keyboard back to the editor', async () => {
    await openSwitcher(app);
    await typeQuery(app, 'plan');
    await firstRowIs(app, note('archive/2019/old-plan.md'));
    await app.keys('Escape');
    await waitFor('the switcher gone', async () => !(await switcher(app)).open);
    expect(await currentPath(app)).toBe(note('projects/minutes.md'));
    expect(await app.execute<boolean>(`return !!document.activeElement?.closest('.ProseMirror');`)).toBe(
      true,
    );
  });

  it('opens the note of a name typed and entered at once after the shortcut, whatever the gap between the keys', async () => {
    const targets = [note('projects/meeting-notes.md'), note('archive/2019/old-plan.md')];
    const names = ['mtgnts', 'oldplan'];
    let round = 0;
    for (const gap of [0, 5, 15, 30, 60, 0, 5, 15]) {
      const k = round++ % 2;
      await app.focus();
      await execFileP(
        'xdotool',
        ['key', '--delay', String(gap), 'ctrl+shift+p', ...names[k].split(''), 'Return'],
        { env: app.env.vars() },
      );
      await waitOpened(app, targets[k]);
      await waitFor('the switcher gone', async () => !(await switcher(app)).open);
    }
  });

  it('asks about unsaved changes before it opens another note', async () => {
    const first = note('archive/2019/old-plan.md');
    await caretInFirstParagraph(app);
    await app.typeText(' changed');
    await waitFor('the note dirty', () =>
      app.execute<boolean>('return window.__quiltpadTest.documentState().dirty;'),
    );
    await openSwitcher(app);
    await typeQuery(app, 'note299');
    await firstRowIs(app, note('bulk/299/note-299.md'));
    await app.keys('Return');
    const prompt = await waitFor('the unsaved-changes question', () => shownPrompt(app));
    expect(prompt.message).toContain('unsaved changes');
    await answerPrompt(app, 'Cancel');
    await sleep(300);
    expect(await currentPath(app)).toBe(first);
    expect(await app.markdown()).toContain('changed');
  });
});

describe('the editor kit in the interface language', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('shows its slash menu and placeholder in Russian, and the page says it is Russian', async () => {
    const app = await env.launch();
    expect(await app.execute<string>('return document.documentElement.lang;')).toBe('ru');
    await waitFor('the editor', () =>
      app.execute<boolean>(`return !!document.querySelector('#editor .ProseMirror');`),
    );
    await app.execute(`document.querySelector('#editor .ProseMirror').focus();`);
    await app.typeText('/');
    const menu = await waitFor('the slash menu', () =>
      app.execute<string[] | null>(`
        const menu = document.querySelector('.milkdown-slash-menu');
        if (!menu || menu.dataset.show !== 'true') return null;
        const texts = [...menu.querySelectorAll('li, .menu-group h6')].map((e) => e.textContent.trim());
        return texts.length ? texts : null;`),
    );
    for (const text of ['Текст', 'Заголовок 1', 'Цитата', 'Маркированный список', 'Таблица', 'Блок кода']) {
      expect(menu.join('|')).toContain(text);
    }
    expect(menu.join('|')).not.toMatch(/Heading|Quote|Bullet|Table|Code/);
    await app.keys('Escape');
    await app.keys('BackSpace');
    const placeholder = await waitFor('the placeholder', () =>
      app.execute<string | null>(
        `return document.querySelector('#editor .ProseMirror [data-placeholder]')?.getAttribute('data-placeholder') ?? null;`,
      ),
    );
    expect(placeholder).toBe('Начните писать…');
  });
});

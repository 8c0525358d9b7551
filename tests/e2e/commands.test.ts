// Commands in the running program under a Russian keyboard layout: shortcuts by
// key position with real X key events, the menu bar from the keyboard, prompts
// and the clipboard through the system clipboard.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import { promisify } from 'node:util';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';

const NOTE = '# heading\n\nparagraph\n\n* one\n* two\n* three\n';

interface PageView {
  openMenu: string | null;
  active: string | null;
  prompt: boolean;
  promptValue: string | null;
  focusInEditor: boolean;
}

function pageView(app: App): Promise<PageView> {
  return app.execute<PageView>(`
    const input = document.querySelector('.modal-input');
    return {
      openMenu: document.querySelector('.menu-section.open')?.dataset.section ?? null,
      active: document.querySelector('#menubar .active .menu-item-label')?.textContent ?? null,
      prompt: !!document.querySelector('.modal-overlay'),
      promptValue: input ? input.value : null,
      focusInEditor: !!document.activeElement?.closest('.ProseMirror'),
    };`);
}

/** Puts the caret into the editor and selects the whole document, as a user would. */
async function clickIntoEditor(app: App): Promise<void> {
  await app.execute(`
    const view = document.querySelector('#editor .ProseMirror');
    view.focus();`);
}

describe('commands under a Russian layout', () => {
  let env: TestEnv;
  let app: App;
  let notePath: string;
  const xkb = (...args: string[]) => promisify(execFile)('setxkbmap', args, { env: env.vars() });

  beforeAll(async () => {
    env = await TestEnv.create();
    notePath = await env.file('notes/note.md', NOTE);
    app = await env.launch({ args: [notePath] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === notePath);
    // Only now: the X server drops a layout set while it has no client left.
    await xkb('ru');
  });

  afterAll(async () => {
    await env?.dispose();
  });

  beforeEach(async () => {
    // Leave every prompt and menu of the previous test.
    for (let i = 0; i < 3; i++) {
      const v = await pageView(app);
      if (!v.prompt && !v.openMenu) break;
      await app.keys('Escape');
    }
  });

  it('Ctrl+A then Ctrl+C puts clean text on the system clipboard', async () => {
    await clickIntoEditor(app);
    await app.keys('ctrl+Cyrillic_ef', 'ctrl+Cyrillic_es');
    const text = await waitFor('the clipboard', async () => {
      const t = await app.invoke<string>('clipboard.read_text').catch(() => '');
      return t.includes('heading') && t;
    });
    expect(text).toBe('heading\n\nparagraph\n\none\ntwo\nthree');
  });

  it('Ctrl+B makes the selection bold, and Ctrl+S saves it at once', async () => {
    await clickIntoEditor(app);
    await app.keys('ctrl+Cyrillic_ef', 'ctrl+Cyrillic_i');
    await waitFor('bold text', async () => (await app.markdown()).includes('**heading**'));
    const started = Date.now();
    await app.keys('ctrl+Cyrillic_yeru');
    const saved = await waitFor('the file written', async () => {
      const disk = await fs.readFile(notePath, 'utf8');
      return disk.includes('**paragraph**') && disk;
    });
    // Well before the autosave could have fired.
    expect(Date.now() - started).toBeLessThan(1500);
    expect(saved).toContain('**heading**');
    expect((await app.documentState()).dirty).toBe(false);
    await app.keys('ctrl+Cyrillic_ya');
    await waitFor('undone', async () => !(await app.markdown()).includes('**'));
  });

  it('with a prompt open Ctrl+S does nothing; its field copies and cuts; Escape cancels it', async () => {
    await clickIntoEditor(app);
    await app.keys('ctrl+Cyrillic_el');
    await waitFor('the link prompt', async () => (await pageView(app)).prompt);
    await app.execute(`
      const input = document.querySelector('.modal-input');
      input.value = 'https://example.org';
      input.setSelectionRange(8, 15);`);
    const before = await fs.readFile(notePath, 'utf8');
    await app.keys('ctrl+Cyrillic_yeru');
    await sleep(300);
    expect(await fs.readFile(notePath, 'utf8')).toBe(before);

    await app.keys('ctrl+Cyrillic_es');
    await waitFor('the copy', async () => (await app.invoke('clipboard.read_text')) === 'example');
    await app.keys('ctrl+Cyrillic_che');
    await waitFor('the cut', async () => (await pageView(app)).promptValue === 'https://.org');
    expect(await app.invoke('clipboard.read_text')).toBe('example');

    await app.keys('Escape');
    await waitFor('the prompt gone', async () => !(await pageView(app)).prompt);
    expect(await app.markdown()).not.toContain('](');
  });

  it('the menu\'s paste of "a\\n\\nb" gives two paragraphs', async () => {
    await clickIntoEditor(app);
    await app.keys('ctrl+End', 'Return');
    await app.invoke('clipboard.write_text', { text: 'a\n\nb' });
    await app.execute(`
      document.querySelector('.menu-section[data-section="edit"] .menu-title').click();
      document.querySelector('[data-command="paste"]').click();`);
    await waitFor('the pasted paragraphs', async () => (await app.markdown()).endsWith('\n\na\n\nb\n'));
    await app.keys('ctrl+Cyrillic_ya');
    await waitFor('undone in one step', async () => (await app.markdown()).endsWith('* three\n'));
  });

  it('Ctrl+V pastes the same under this layout as where the key types "v"', async () => {
    await clickIntoEditor(app);
    await app.keys('ctrl+End', 'Return');
    await app.invoke('clipboard.write_text', { text: '**b**' });
    await app.keys('ctrl+Cyrillic_em');
    // The web view's own paste, which reads the Markdown as rich text.
    await waitFor('the Markdown read as rich text', async () => (await app.markdown()).endsWith('\n**b**\n'));

    await app.keys('ctrl+Cyrillic_ya');
    await waitFor('undone', async () => (await app.markdown()).endsWith('* three\n'));

    await xkb('us');
    try {
      await app.keys('ctrl+v');
      await waitFor('the Markdown read as rich text', async () =>
        (await app.markdown()).endsWith('\n**b**\n'),
      );
      await app.keys('ctrl+z');
      await waitFor('undone', async () => (await app.markdown()).endsWith('* three\n'));
    } finally {
      await xkb('ru');
    }
  });

  it('Alt+F does not open the menu; Alt alone, ArrowDown, Enter creates a new document', async () => {
    await clickIntoEditor(app);
    await app.keys('ctrl+Cyrillic_yeru');
    await waitFor('a clean document', async () => !(await app.documentState()).dirty);
    await app.keys('ctrl+Home');
    await app.keys('alt+Cyrillic_a');
    await sleep(200);
    expect((await pageView(app)).openMenu).toBeNull();

    await app.keys('Alt_L');
    await waitFor('the File menu', async () => (await pageView(app)).openMenu === 'file');
    expect((await pageView(app)).active).toBeNull();
    const caret = () =>
      app.execute<string>(
        `const s = getSelection(); return s.anchorNode.textContent + '@' + s.anchorOffset;`,
      );
    const before = await caret();
    await app.keys('Down');
    await waitFor('Создать highlighted', async () => (await pageView(app)).active === 'Создать');
    expect((await pageView(app)).focusInEditor).toBe(true);
    expect(await caret()).toBe(before);
    await app.keys('Return');
    await waitFor('a new document', async () => (await app.documentState()).currentPath === null);
    expect((await pageView(app)).openMenu).toBeNull();
    expect((await app.markdown()).trim()).toBe('');
  });

  it('Ctrl+Shift+O opens the folder dialog', async () => {
    const main = await app.windowId();
    await app.keys('ctrl+shift+Cyrillic_shcha');
    const dialog = await waitFor('the folder dialog', async () => {
      const others = (await app.visibleWindows()).filter((w) => w !== main);
      return others[0];
    });
    const xdotool = (...args: string[]) => promisify(execFile)('xdotool', args, { env: env.vars() });
    await xdotool('windowfocus', '--sync', dialog);
    await xdotool('key', 'Escape');
    await waitFor('the dialog closed', async () => (await app.visibleWindows()).length === 1);
  });

  it('the Вид menu shows the current width and theme each time it opens', async () => {
    const labels = () =>
      app.execute<string[]>(`
        return ['toggleWidth', 'cycleTheme'].map(
          (id) => document.querySelector('[data-command="' + id + '"] .menu-item-label').textContent);`);
    await app.keys('Alt_L', 'Right', 'Right');
    await waitFor('the View menu', async () => (await pageView(app)).openMenu === 'view');
    expect(await labels()).toEqual(['Ширина текста: колонкой', 'Тема: системная']);
    await app.keys('Escape');
    await app.execute(
      `document.getElementById('btn-width').click(); document.getElementById('btn-theme').click();`,
    );
    await app.keys('Alt_L', 'Left', 'Left', 'Left');
    await waitFor('the View menu again', async () => (await pageView(app)).openMenu === 'view');
    expect(await labels()).toEqual(['Ширина текста: во всю ширину', 'Тема: светлая']);
    await app.keys('Escape');
    expect((await pageView(app)).openMenu).toBeNull();
  });
});

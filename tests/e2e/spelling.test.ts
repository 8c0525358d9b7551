// Spell checking in the running program, driven by real key presses and
// clicks: misspelt English and Russian words are underlined as they are
// typed, words in code and links are not, a suggestion from the editor's menu
// replaces the word, and an added word and the View menu's toggle survive a
// restart.

import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import { startWindowManager } from './support/typing';
import { click, clickAt } from './support/ui';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

const NOTE = [
  'Plain alpha here',
  '',
  'Code `beta` here',
  '',
  'Link [gamma](https://exmaple.com) here',
  '',
  '```js',
  'delta',
  '```',
  '',
  'End',
  '',
].join('\n');

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The viewport box of the last occurrence of `word` in the editor's text, or null. */
function wordBox(app: App, word: string): Promise<Box | null> {
  return app.execute<Box | null>(
    `const root = document.querySelector('#editor .ProseMirror');
     const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
     let found = null;
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       const at = node.data.lastIndexOf(arguments[0]);
       if (at >= 0) found = [node, at];
     }
     if (!found) return null;
     const range = document.createRange();
     range.setStart(found[0], found[1]);
     range.setEnd(found[0], found[1] + arguments[0].length);
     const r = range.getBoundingClientRect();
     return { x: Math.floor(r.left), y: Math.floor(r.top), width: Math.ceil(r.width), height: Math.ceil(r.height) };`,
    [word],
  );
}

async function shownWordBox(app: App, word: string): Promise<Box> {
  return waitFor(`"${word}" in the editor`, () => wordBox(app, word));
}

/** The pixels of the marker's red on the word and just below it (the web view fills the window). */
async function redPixels(app: App, word: string): Promise<number> {
  const box = await shownWordBox(app, word);
  const { stdout } = await execFileP(
    'python3',
    [
      path.join(here, 'support/marker_pixels.py'),
      await app.windowId(),
      String(box.x),
      String(box.y),
      String(box.width),
      String(box.height + 6),
    ],
    { env: app.env.vars() },
  );
  return Number(stdout.trim());
}

/** Waits until the word is underlined (or, with `marked` false, stays clear for a while). */
async function expectMarked(app: App, word: string, marked: boolean): Promise<void> {
  if (marked) {
    await waitFor(`"${word}" underlined`, async () => (await redPixels(app, word)) > 0);
    return;
  }
  // The checker marks a word within a moment of the space after it.
  await new Promise((resolve) => setTimeout(resolve, 800));
  expect(await redPixels(app, word), `"${word}" underlined`).toBe(0);
}

async function rightClickWord(app: App, word: string): Promise<void> {
  const box = await shownWordBox(app, word);
  const before = (await app.visibleWindows()).length;
  await clickAt(app, box.x + box.width / 2, box.y + box.height / 2, 3);
  await waitFor('the editor menu', async () => (await app.visibleWindows()).length > before);
}

/** Presses keys in whatever holds the keyboard now (an open menu grabs it). */
async function pressKeys(app: App, ...keys: string[]): Promise<void> {
  await execFileP('xdotool', ['key', '--delay', '60', ...keys], { env: app.env.vars() });
}

/**
 * Runs `step` with the Russian keyboard layout, so that Cyrillic letters are
 * typed with keys of the layout (xdotool otherwise borrows a spare key for
 * each letter, which a loaded machine can read as the next one).
 */
async function withRussianLayout(app: App, step: () => Promise<void>): Promise<void> {
  await execFileP('setxkbmap', ['ru'], { env: app.env.vars() });
  try {
    await step();
  } finally {
    await execFileP('setxkbmap', ['us'], { env: app.env.vars() });
  }
}

/** Types a new last paragraph: `latin`, then `cyrillic` under the Russian layout. */
async function typeNewParagraph(app: App, latin: string, cyrillic = ''): Promise<void> {
  await app.keys('ctrl+End', 'Return');
  await app.typeText(latin);
  if (cyrillic) await withRussianLayout(app, () => app.typeText(cyrillic));
}

function spellingLabel(app: App): Promise<string> {
  return app.execute<string>(
    `return document.querySelector('[data-command="toggleSpelling"] .menu-item-label').textContent;`,
  );
}

async function restart(app: App, note: string): Promise<App> {
  await waitFor('the note saved', async () => !(await app.documentState()).dirty);
  await app.requestClose();
  expect(await app.waitForExit(15000)).toBe(0);
  return app.env.launch({ args: [note] });
}

describe('spell checking in the running program', () => {
  let env: TestEnv;
  let app: App;
  let note: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
    note = await env.file('notes/words.md', NOTE);
    app = await env.launch({ args: [note] });
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('underlines misspelt English and Russian words as they are typed, and only those', async () => {
    await typeNewParagraph(app, 'Hello wrold and ', 'привет сабака ');
    await expectMarked(app, 'wrold', true);
    await expectMarked(app, 'сабака', true);
    await expectMarked(app, 'Hello', false);
    await expectMarked(app, 'привет', false);
  });

  it('leaves words typed in inline code, a link and a code block alone', async () => {
    // A click into the middle of each word, then a misspelling typed there: "al" + "qzx" + " pha".
    const cases: { word: string; typed: string; marked: boolean }[] = [
      { word: 'alpha', typed: 'alqzx', marked: true }, // plain text, for comparison
      { word: 'beta', typed: 'beqzx', marked: false },
      { word: 'gamma', typed: 'gaqzx', marked: false },
      { word: 'delta', typed: 'deqzx', marked: false },
    ];
    for (const c of cases) {
      const box = await shownWordBox(app, c.word);
      const charWidth = box.width / c.word.length;
      await clickAt(app, box.x + charWidth * 2, box.y + box.height / 2);
      await app.typeText('qzx ');
      await shownWordBox(app, c.typed);
    }
    for (const c of cases) await expectMarked(app, c.typed, c.marked);
  });

  it('replaces the word with a suggestion chosen from the editor menu', async () => {
    await rightClickWord(app, 'wrold');
    await pressKeys(app, 'Down', 'Return');
    await waitFor('the suggestion in the text', async () =>
      (await app.markdown()).includes('Hello world and'),
    );
    expect(await app.markdown()).not.toContain('wrold');
  });

  it('keeps a word added to the dictionary across a restart', async () => {
    await rightClickWord(app, 'сабака');
    // "Добавить в словарь" by its mnemonic.
    await withRussianLayout(app, () => pressKeys(app, 'Cyrillic_de'));
    const words = path.join(env.configHome, 'org.quiltpad.Quiltpad', 'spelling', 'ru_RU.dic');
    await waitFor('the word in the personal list', async () =>
      (await fs.readFile(words, 'utf8').catch(() => '')).split('\n').includes('сабака'),
    );
    await expectMarked(app, 'сабака', false);

    // "Пропустить" forgets the word's marks for this run only.
    await typeNewParagraph(app, 'once wrild ');
    await expectMarked(app, 'wrild', true);
    await rightClickWord(app, 'wrild');
    await withRussianLayout(app, () => pressKeys(app, 'Cyrillic_pe'));
    await typeNewParagraph(app, 'twice wrild ');
    await expectMarked(app, 'wrild', false);

    app = await restart(app, note);
    await typeNewParagraph(app, 'wrild ', 'снова сабака ');
    await expectMarked(app, 'wrild', true);
    await expectMarked(app, 'сабака', false);
  });

  it('leaves the page’s own fields alone: a link address typed into its prompt', async () => {
    await app.keys('ctrl+End', 'Return', 'ctrl+k');
    const field = await waitFor('the link prompt', () =>
      app.execute<Box | null>(`const input = document.querySelector('.modal-input');
        if (!input || document.activeElement !== input) return null;
        const r = input.getBoundingClientRect();
        return { x: Math.floor(r.left), y: Math.floor(r.top), width: Math.ceil(r.width), height: Math.ceil(r.height) };`),
    );
    await app.typeText('htps wrold exmaple ');
    await new Promise((resolve) => setTimeout(resolve, 800));
    const { stdout } = await execFileP(
      'python3',
      [
        path.join(here, 'support/marker_pixels.py'),
        await app.windowId(),
        ...[field.x, field.y, field.width, field.height].map(String),
      ],
      { env: app.env.vars() },
    );
    expect(Number(stdout.trim())).toBe(0);
    await pressKeys(app, 'Escape');
  });

  it('turns checking off from the View menu, and keeps it off across a restart', async () => {
    await click(app, `return document.querySelector('.menu-section[data-section="view"] .menu-title');`);
    expect(await spellingLabel(app)).toBe('Проверка орфографии: включена');
    await click(app, `return document.querySelector('.menu-item[data-command="toggleSpelling"]');`);
    await waitFor('the editor unchecked', () =>
      app.execute<boolean>(
        `return document.getElementById('editor').getAttribute('spellcheck') === 'false';`,
      ),
    );
    // What was underlined before is no longer.
    await expectMarked(app, 'alqzx', false);
    await typeNewParagraph(app, 'off wrlod ');
    await expectMarked(app, 'wrlod', false);

    app = await restart(app, note);
    await click(app, `return document.querySelector('.menu-section[data-section="view"] .menu-title');`);
    expect(await spellingLabel(app)).toBe('Проверка орфографии: выключена');
    await pressKeys(app, 'Escape');
    await typeNewParagraph(app, 'still wrlid ');
    await expectMarked(app, 'wrlid', false);

    // And on again: typing is checked at once.
    await click(app, `return document.querySelector('.menu-section[data-section="view"] .menu-title');`);
    await click(app, `return document.querySelector('.menu-item[data-command="toggleSpelling"]');`);
    await typeNewParagraph(app, 'again wrald ');
    await expectMarked(app, 'wrald', true);
  });
});

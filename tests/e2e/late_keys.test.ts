// Keys on their way when a prompt appears never answer it: letters and spaces
// typed before the user could see the prompt neither press its buttons nor
// move the focus to one that throws text away, and the button that has the
// focus at first keeps the text. Real key presses through X under a window
// manager, over a sweep of gaps between the keys.

import { promises as fs } from 'node:fs';
import { describe, expect, it } from 'vitest';

import { type App, sleep, waitFor } from './support/harness';
import {
  answerPrompt,
  caretInFirstParagraph,
  centreOf,
  clickAt,
  firstParagraph,
  noteOfSize,
  shownPrompt,
  worldWithWindowManager,
} from './support/typing';

const UNSAVED = 'You have unsaved changes.';

/** Gaps between the deciding key or click and the late keys, in ms. */
const GAPS = [0, 10, 20, 40, 60, 90, 130, 180, 240];
/** Gaps that put four keys inside the time it takes to see a prompt. */
const QUICK_GAPS = [0, 5, 10, 15, 20, 30, 40, 50, 60];

/** Waits for the newest prompt with this message. */
function promptWith(app: App, message: string, timeoutMs = 60000) {
  return waitFor(
    `the prompt "${message}"`,
    async () => {
      const prompt = await shownPrompt(app);
      return prompt?.message.startsWith(message) ? prompt : undefined;
    },
    timeoutMs,
  );
}

/** Sends xdotool key combinations with a fixed gap between them. */
async function keysWithGap(app: App, gapMs: number, ...combos: string[]): Promise<void> {
  await app.focus();
  const { execFile } = await import('node:child_process');
  await new Promise<void>((resolve, reject) =>
    execFile('xdotool', ['key', '--delay', String(gapMs), ...combos], { env: app.env.vars() }, (error) =>
      error ? reject(error) : resolve(),
    ),
  );
}

describe('late keys', () => {
  // One program per test, each in its own world: a second one would hand
  // its file to the first and end.
  const world = worldWithWindowManager({ perTest: true });

  it('typed with a new document asked for never press its buttons', async () => {
    const env = world();
    const app = await env.launch();
    let rounds = 0;
    for (const gap of [...QUICK_GAPS, ...QUICK_GAPS, ...QUICK_GAPS]) {
      await caretInFirstParagraph(app);
      await app.typeText(`draft${rounds}`);
      // Ctrl+N asks about the untitled draft; Tab, space and Enter follow at once.
      await keysWithGap(app, gap, 'ctrl+n', 'Tab', 'space', 'Return', 'space');
      const prompt = await promptWith(app, UNSAVED);
      await sleep(400);
      expect(await shownPrompt(app)).toEqual({ ...prompt, focused: 'Save' });
      expect(await firstParagraph(app)).toContain(`draft${rounds}`);
      await answerPrompt(app, 'Cancel');
      rounds++;
    }
    console.log(`late keys after Ctrl+N: ${rounds} rounds, no prompt answered`);
  }, 300_000);

  it('typed into a slow note just before a click on another one never answer the question', async () => {
    const env = world();
    const main = await env.file('slow/main.md', noteOfSize(1_000_000, 'Main'));
    const other = await env.file('slow/other.md', '# Other\n\nanother note\n');
    const app = await env.launch({ args: [main], readyTimeoutMs: 120_000 });
    await waitFor('the note', async () => (await app.documentState()).currentPath === main, 120_000);
    let rounds = 0;
    let expected = await firstParagraph(app);
    for (const gap of GAPS) {
      const row = await centreOf(app, '#sidebar-tree .tree-file', other);
      await caretInFirstParagraph(app);
      await app.typeText(' abc def ghi jkl');
      expected += ' abc def ghi jkl';
      await sleep(gap);
      await clickAt(app, row);
      await promptWith(app, UNSAVED, 120_000);
      await sleep(400);
      expect((await shownPrompt(app))?.message).toBe(UNSAVED);
      expect((await firstParagraph(app)).replace(/\s+/g, ' ')).toBe(expected.replace(/\s+/g, ' '));
      await answerPrompt(app, 'Cancel');
      rounds++;
    }
    console.log(`late keys after a click on a 1 MB note: ${rounds} rounds, no prompt answered`);
  }, 900_000);

  it('typed while the file changes on disk never reload it', async () => {
    const env = world();
    const note = await env.file('changed/note.md', '# Note\n\nfirst paragraph\n');
    const app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
    // Every prompt shown, with the button that had the focus as it appeared:
    // the late keys may close one between two looks from here.
    await app.execute(`
      window.__prompts = [];
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) {
          if (n.classList && n.classList.contains('modal-overlay')) {
            window.__prompts.push({ message: n.querySelector('p').textContent, focused: document.activeElement.textContent });
          }
        }
      }).observe(document.body, { childList: true });`);
    const prompts = () => app.execute<{ message: string; focused: string }[]>('return window.__prompts;');
    let rounds = 0;
    for (const gap of [...GAPS, ...GAPS]) {
      await caretInFirstParagraph(app);
      await app.typeText(` mine${rounds}`);
      await waitFor('the edit', async () => (await app.documentState()).dirty);
      await fs.writeFile(note, `# Note\n\nwritten elsewhere ${rounds}\n`);
      const asked = (await prompts()).length;
      // The focus comes back while the user goes on typing.
      await app.invoke('event.emit', { event: 'window:focus-changed', payload: true });
      await keysWithGap(app, gap, 'space', 'Return', 'space', 'x');
      const prompt = await waitFor('the outside-change prompt', async () => (await prompts())[asked]);
      expect(prompt).toEqual({
        message: 'Файл "note.md" изменён внешне. Перезагрузить и потерять несохранённые изменения?',
        focused: 'Оставить текущий',
      });
      await sleep(400);
      if (await shownPrompt(app)) await answerPrompt(app, 'Оставить текущий');
      expect(await firstParagraph(app)).toContain(` mine${rounds}`);
      expect(await app.markdown()).not.toContain('written elsewhere');
      rounds++;
    }
    console.log(`late keys over an outside change: ${rounds} rounds, never reloaded`);
  }, 300_000);
});

// Another program writing the open note at the moment the autosave checks,
// writes or reads it back never has its text overwritten silently: the page
// either leaves the file alone or asks. The writer is timed by inotify on the
// note's folder: it writes on the first, second, third... file event that
// the autosave causes.

import { watch, promises as fs } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

import { sleep, waitFor } from './support/harness';
import { caretInFirstParagraph, answerPrompt, shownPrompt, worldWithWindowManager } from './support/typing';

/** The file event of the autosave on which the writer writes (1 = the first). */
const ON_EVENT = [1, 2, 3, 4, 5];
const ROUNDS = 50;

describe('an outside writer racing the autosave', () => {
  const world = worldWithWindowManager();

  it('never has its text overwritten without a question', async () => {
    const env = world();
    const note = await env.file('race/note.md', '# Note\n\nfirst paragraph\n');
    const app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
    await app.execute(`
      window.__prompts = [];
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) {
          if (n.classList && n.classList.contains('modal-overlay')) window.__prompts.push(n.querySelector('p').textContent);
        }
      }).observe(document.body, { childList: true });`);
    const prompts = () => app.execute<string[]>('return window.__prompts;');
    const outcomes = { untouched: 0, asked: 0, missedTheSave: 0, reloadedClean: 0 };

    for (let round = 0; round < ROUNDS; round++) {
      const nth = ON_EVENT[round % ON_EVENT.length];
      const outside = `# Note\n\nwritten elsewhere ${round}\n`;
      const asked = (await prompts()).length;
      let events = 0;
      let wrote = false;
      const watcher = watch(path.dirname(note), () => {
        if (wrote || ++events < nth) return;
        wrote = true;
        // As fast as a program that reacts to the change can write.
        void fs.writeFile(note, outside);
      });
      try {
        await caretInFirstParagraph(app);
        await app.typeText(` r${round}`);
        await waitFor('the writer', () => wrote, 8000, 10).catch(() => undefined);
        await sleep(600);
      } finally {
        watcher.close();
      }
      if (!wrote) {
        // The autosave wrote without a file event we counted: write now, and the next look asks.
        outcomes.missedTheSave++;
        await fs.writeFile(note, outside);
      }
      await app.invoke('event.emit', { event: 'window:focus-changed', payload: true });
      await sleep(400);
      const disk = await fs.readFile(note, 'utf8');
      const wasAsked = (await prompts()).length > asked;
      if (wasAsked) outcomes.asked++;
      else outcomes.untouched++;
      // The outside text is on disk unless the user was asked.
      if (!wasAsked && disk !== outside) {
        // Say what the page thought: a save that overwrote the writer and a
        // question shown late look the same from the file alone, so look
        // again for a question a moment later.
        await sleep(2000);
        const seen = {
          round,
          nth,
          state: await app.documentState(),
          promptsSince: (await prompts()).slice(asked),
        };
        expect(disk, `the outside text was replaced without a question: ${JSON.stringify(seen)}`).toBe(
          outside,
        );
      }
      // The page never says saved while the file holds another text than the
      // editor (a clean document takes the outside text in at the focus gain).
      const state = await app.documentState();
      if (disk === outside && !state.dirty) {
        expect(await app.markdown()).toBe(outside);
        outcomes.reloadedClean++;
      }
      // Kept: the user's text is unsaved, and the next autosave writes it
      // (a writer caught half-way asks once more when its write completes).
      await waitFor(
        'the file and the editor in step',
        async () => {
          if (await shownPrompt(app)) {
            await answerPrompt(app, 'Оставить текущий');
            return false;
          }
          return (
            !(await app.documentState()).dirty && (await fs.readFile(note, 'utf8')) === (await app.markdown())
          );
        },
        10000,
      ).catch(async (e: Error) => {
        const seen = {
          round,
          nth,
          state: await app.documentState(),
          disk: await fs.readFile(note, 'utf8'),
          editor: await app.markdown(),
          prompts: (await prompts()).slice(asked),
          toast: await app.toast(),
        };
        throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
      });
    }
    console.log(`outside writer against the autosave: ${ROUNDS} rounds, ${JSON.stringify(outcomes)}`);
  }, 900_000);
});

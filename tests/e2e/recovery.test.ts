// A kill while the user types loses only the last moments: the program keeps
// the unsaved text in its recovery journal and offers it at the next start,
// with the file's own text beside it; restoring puts it in the editor as an
// unsaved document at its path. Real key presses through X, SIGKILL at
// moments swept over the typing.

import { promises as fs } from 'node:fs';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import path from 'node:path';

import { type App, TestEnv, processName, processTree, sleep, waitFor } from './support/harness';
import {
  answerPrompt,
  caretInFirstParagraph,
  shownPrompt,
  startWindowManager,
  typeTimed,
} from './support/typing';

const LETTERS = 'abcdefghijklmnopqrstuvwxyz';
const KEY_GAP_MS = 20;
/** The journal is at most 200 ms behind the editor; the rest is the time the keys and the write take. */
const TOLERATED_LOSS_MS = 300;
/** Moments of the kill, in ms after the first key was sent. */
const KILL_AT = Array.from({ length: 25 }, (_, i) => 100 + i * 25);

/**
 * Of letters that reached the X server at `times`, those sent before a kill
 * at `killedAt`, and those sent long enough before it that they must be kept:
 * the journal is at most 200 ms behind the editor, the rest of the tolerance
 * is the time the keys and the write take (a little more under load).
 */
function sentBefore(times: number[], killedAt: number): { sent: number; bound: number } {
  return {
    sent: times.filter((t) => t <= killedAt).length,
    bound: times.filter((t) => t <= killedAt - TOLERATED_LOSS_MS).length,
  };
}

/** The texts the recovery prompt shows: the kept one and the file's. */
async function recoveryPanes(app: App): Promise<string[]> {
  return app.execute<string[]>(
    `return [...document.querySelectorAll('.modal-overlay .recovery-text')].map((p) => p.textContent);`,
  );
}

describe('a program killed while the user types', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
  });

  // A round that failed leaves its program running, which would take the
  // next test's launch in as a second instance, and its text in the journal,
  // which the next test's first start would ask about.
  afterEach(async () => {
    if (!env) return;
    await env.endPrograms();
    await fs.rm(path.join(env.home, '.local/state/quiltpad/recovery'), { recursive: true, force: true });
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('offers the typed text at the next start, at most the last moments missing', async () => {
    const note = await env.file('notes/kept.md', '# Kept\n\nfirst paragraph\n');
    let app = await env.launch({ args: [note] });
    let expected = 'first paragraph';
    const lost: number[] = [];
    for (const [round, killAt] of [...KILL_AT, ...KILL_AT].entries()) {
      await caretInFirstParagraph(app);
      await app.focus();
      const typing = typeTimed(env, LETTERS, KEY_GAP_MS);
      const firstSent = await typing.first;
      await sleep(killAt - (Date.now() - firstSent));
      const killedAt = Date.now();
      process.kill(app.pid, 'SIGKILL');
      const { sent, bound } = sentBefore(await typing.sent, killedAt);
      await app.waitForExit(10000).catch(() => undefined);
      app.driver?.kill();

      app = await env.launch({ args: [note] });
      const entries = await app.invoke<unknown[]>('journal_list');
      if (entries.length === 0) {
        // Killed before the first pause was kept: only the last moments are lost.
        expect(bound).toBeLessThanOrEqual(0);
        lost.push(sent * KEY_GAP_MS);
        continue;
      }
      const prompt = await waitFor('the recovery prompt', async () => {
        const p = await shownPrompt(app);
        return p?.message.startsWith('Найден несохранённый текст файла "kept.md"') ? p : undefined;
      });
      expect(prompt.buttons).toEqual(['Восстановить', 'Отбросить', 'Позже']);
      expect(prompt.focused).toBe('Восстановить');
      const [kept, onDisk] = await recoveryPanes(app);
      expect(onDisk.split('\n')[2]).toBe(expected.slice(0, onDisk.split('\n')[2].length));
      const paragraph = kept.split('\n')[2];
      // What was kept is the text before the kill and part of the letters, in order.
      expect(paragraph.startsWith(expected)).toBe(true);
      const typed = paragraph.slice(expected.length);
      expect(LETTERS.startsWith(typed)).toBe(true);
      lost.push((sent - typed.length) * KEY_GAP_MS);
      expect(typed.length).toBeGreaterThanOrEqual(bound);

      await answerPrompt(app, 'Восстановить');
      await waitFor('the restored text', async () => (await app.markdown()).includes(paragraph));
      expect(await app.documentState()).toEqual({ currentPath: note, dirty: true });
      expected = paragraph;
      if (round % 3 === 2) {
        // Saved: the file holds the text, and no entry is left.
        await app.keys('ctrl+s');
        await waitFor('the save', async () => !(await app.documentState()).dirty);
        expect((await fs.readFile(note, 'utf8')).split('\n')[2]).toBe(expected);
      }
    }
    console.log(`killed while typing: ${lost.length} rounds, ms of typing lost: ${lost.join(' ')}`);
    // The last restored text is saved before the window closes.
    await app.keys('ctrl+s');
    await waitFor('the save', async () => !(await app.documentState()).dirty);
    await app.requestClose();
    await app.waitForExit();
    app.driver?.kill();
  }, 600_000);

  it('offers an untitled document too, and "Позже" keeps it for the start after', async () => {
    // Started afresh: the note of the test before is not reopened.
    await env.forgetLastSession();
    let app = await env.launch();
    await caretInFirstParagraph(app);
    await app.typeText('untitled draft');
    await waitFor('the draft', async () => (await app.documentState()).dirty);
    await sleep(500);
    process.kill(app.pid, 'SIGKILL');
    await app.waitForExit(10000).catch(() => undefined);
    app.driver?.kill();

    for (const answer of ['Позже', 'Восстановить']) {
      app = await env.launch();
      await waitFor('the recovery prompt', async () =>
        (await shownPrompt(app))?.message.startsWith('Найден несохранённый текст нового документа'),
      );
      expect(await recoveryPanes(app)).toEqual(['untitled draft\n']);
      await answerPrompt(app, answer);
      if (answer === 'Позже') {
        await app.requestClose();
        await app.waitForExit();
        app.driver?.kill();
      }
    }
    await waitFor('the restored draft', async () => (await app.markdown()).includes('untitled draft'));
    expect(await app.documentState()).toEqual({ currentPath: null, dirty: true });

    // Thrown away at the close: nothing is left to offer at the next start.
    await app.requestClose();
    await waitFor(
      'the unsaved-changes question',
      async () => (await shownPrompt(app))?.message === 'You have unsaved changes.',
    );
    await answerPrompt(app, 'Discard');
    expect(await app.waitForExit()).toBe(0);
    app.driver?.kill();
    const journal = path.join(env.home, '.local/state/quiltpad/recovery');
    expect(await fs.readdir(journal)).toEqual([]);
  }, 120_000);

  it('keeps the text typed before its web process was killed, to offer when the page is back', async () => {
    const journal = path.join(env.home, '.local/state/quiltpad/recovery');
    const kept: number[] = [];
    for (const killAt of KILL_AT.filter((_, i) => i % 3 === 0)) {
      const note = await env.file(`notes/web-${killAt}.md`, '# Web\n\nfirst paragraph\n');
      const app = await env.launch({ args: [note] });
      await caretInFirstParagraph(app);
      await app.focus();
      const web = processTree(app.pid).find((pid) => processName(pid) === 'WebKitWebProcess')!;
      const typing = typeTimed(env, LETTERS, KEY_GAP_MS);
      const firstSent = await typing.first;
      await sleep(killAt - (Date.now() - firstSent));
      const killedAt = Date.now();
      process.kill(web, 'SIGKILL');
      const { bound } = sentBefore(await typing.sent, killedAt);
      await sleep(500);
      const names = await fs.readdir(journal).catch(() => [] as string[]);
      const entries = (await Promise.all(names.map((n) => fs.readFile(path.join(journal, n), 'utf8'))))
        .map((t) => JSON.parse(t) as { path: string; content: string })
        .filter((e) => e.path === note);
      const typed = entries.length ? entries[0].content.split('\n')[2].slice('first paragraph'.length) : '';
      expect(LETTERS.startsWith(typed)).toBe(true);
      expect(typed.length).toBeGreaterThanOrEqual(bound);
      kept.push(typed.length);
      process.kill(app.pid, 'SIGKILL');
      await app.waitForExit(10000).catch(() => undefined);
      app.driver?.kill();
      for (const name of names) await fs.rm(path.join(journal, name), { force: true });
    }
    console.log(`web process killed while typing: ${kept.length} rounds, letters kept: ${kept.join(' ')}`);
  }, 300_000);
});

// The start of a document the program was started with: its first screen is
// on screen before the editor is built, the editor takes its place without
// moving the text, and keys and clicks made meanwhile reach the document
// once the editor is there, in the order they were made. Real key presses
// and clicks through X under a window manager.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';

import { type App, sleep, waitFor } from './support/harness';
import { noteOfSize, worldWithWindowManager } from './support/typing';

const execFileP = promisify(execFile);

/** Whether the editor has been built yet; false while the page is still loading. */
async function editorBuilt(app: App): Promise<boolean> {
  try {
    return await app.execute<boolean>(
      `return !!document.querySelector('#editor > .milkdown:not(#first-screen) .ProseMirror');`,
    );
  } catch {
    return false;
  }
}

/**
 * When the editor took the first screen's place (epoch ms, the clock of this
 * machine): a look into the page while it builds the editor waits for the
 * build, so what came before is told by the time.
 */
async function replacedAt(app: App): Promise<number> {
  return app.execute<number>(
    `const mark = performance.getEntriesByName('first-screen-replaced')[0];
     return mark ? performance.timeOrigin + mark.startTime : NaN;`,
  );
}

/** The first screen's title once it has been painted, while the page is not ready. */
async function firstScreenShown(app: App): Promise<{ title: string; ready: boolean } | null> {
  try {
    return await app.session.executeAsync<{ title: string; ready: boolean } | null>(
      `const done = arguments[0];
       const h = document.querySelector('#first-screen .ProseMirror > h1');
       if (!h) return done(null);
       requestAnimationFrame(() => setTimeout(() => done({
         title: h.textContent,
         ready: !!(window.__quiltpadTest && window.__quiltpadTest.ready),
       }), 0));`,
    );
  } catch {
    return null;
  }
}

/** The text block at a window point and its top edge, in the first screen or the editor. */
function blockAt(app: App, point: { x: number; y: number }) {
  return app.execute<{ text: string; top: number; inFirstScreen: boolean } | null>(
    `const [x, y] = arguments;
     let el = document.elementFromPoint(x, y);
     while (el && el.parentElement && !el.parentElement.classList.contains('ProseMirror')) el = el.parentElement;
     if (!el || !el.parentElement) return null;
     return { text: el.textContent.slice(0, 40), top: Math.round(el.getBoundingClientRect().top),
              inFirstScreen: !!el.closest('#first-screen') };`,
    [point.x, point.y],
  );
}

/** A point inside the editor's scrolling area, in window coordinates, `dy` below its top. */
function editorPoint(app: App, dy: number) {
  return app.execute<{ x: number; y: number }>(
    `const r = document.getElementById('editor').getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + arguments[0]) };`,
    [dy],
  );
}

/** Sends xdotool key names to the program's window, one every `delayMs`. */
async function pressKeys(app: App, delayMs: number, ...keys: string[]): Promise<void> {
  const win = await app.windowId(60_000);
  await execFileP('xdotool', ['windowfocus', '--sync', win], { env: app.env.vars() });
  await execFileP('xdotool', ['key', '--delay', String(delayMs), ...keys], { env: app.env.vars() });
}

describe('the start-up document', () => {
  const world = worldWithWindowManager({ perTest: true });

  it('shows the text of the document before the editor is built', async () => {
    const env = world();
    const note = await env.file('big.md', noteOfSize(1_000_000, 'Big title'));
    const app = await env.launch({ args: [note], noWait: true });
    const shown = await waitFor('the first screen', () => firstScreenShown(app), 60_000, 5);
    expect(shown).toEqual({ title: 'Big title', ready: false });
    await app.waitReady(180_000);
    expect(await app.execute<number>(`return document.querySelectorAll('#first-screen').length;`)).toBe(0);
    expect(await editorBuilt(app)).toBe(true);
  }, 300_000);

  it('keeps the text where it was scrolled to when the editor takes its place', async () => {
    const env = world();
    // Big enough that the file is still being read when the first screen is scrolled.
    const note = await env.file('big.md', noteOfSize(4_000_000, 'Big'));
    const app = await env.launch({ args: [note], noWait: true });
    await waitFor('the first screen', () => firstScreenShown(app), 60_000, 5);
    const point = await editorPoint(app, 40);
    // Scrolled and looked at in one go: the page builds its editor in one
    // long task, before or after this, never in between.
    const before = await app.execute<{ text: string; top: number; inFirstScreen: boolean } | null>(
      `document.getElementById('editor').scrollTop = 1234;
       const [x, y] = arguments;
       let el = document.elementFromPoint(x, y);
       while (el && el.parentElement && !el.parentElement.classList.contains('ProseMirror')) el = el.parentElement;
       return { text: el.textContent.slice(0, 40), top: Math.round(el.getBoundingClientRect().top),
                inFirstScreen: !!el.closest('#first-screen') };`,
      [point.x, point.y],
    );
    expect(before?.inFirstScreen).toBe(true);
    await app.waitReady(180_000);
    await sleep(300);
    const after = await blockAt(app, point);
    expect(after?.inFirstScreen).toBe(false);
    expect(after?.text).toBe(before!.text);
    expect(Math.abs(after!.top - before!.top)).toBeLessThanOrEqual(2);
  }, 300_000);

  it('places the caret where the first screen was clicked and types there', async () => {
    const env = world();
    const note = await env.file('big.md', noteOfSize(4_000_000, 'Big'));
    const app = await env.launch({ args: [note], noWait: true });
    await waitFor('the first screen', () => firstScreenShown(app), 60_000, 5);
    // Just right of the end of the first paragraph's text.
    const spot = await app.execute<{ x: number; y: number }>(
      `const p = document.querySelector('#first-screen .ProseMirror > p');
       const range = document.createRange();
       range.selectNodeContents(p);
       const r = range.getBoundingClientRect();
       return { x: Math.round(r.right + 20), y: Math.round(r.top + r.height / 2) };`,
    );
    const win = await app.windowId();
    const clicked = Date.now();
    await execFileP('xdotool', ['mousemove', '--window', win, String(spot.x), String(spot.y), 'click', '1'], {
      env: app.env.vars(),
    });
    await pressKeys(app, 15, 'space', 'X', 'Y');
    await app.waitReady(180_000);
    // The click was made on the first screen, before the editor was there.
    expect(clicked).toBeLessThan(await replacedAt(app));
    await waitFor(
      'the typed keys',
      async () => (await app.markdown()).includes('first paragraph XY'),
      20_000,
    );
    expect((await app.markdown()).startsWith('# Big\n\nfirst paragraph XY\n\nParagraph 1 holds')).toBe(true);
  }, 300_000);

  it('keeps keys typed while the page starts without a document, for the new one', async () => {
    const env = world();
    const app = await env.launch({ noWait: true });
    await pressKeys(app, 15, 'n', 'e', 'w', 'space', 'n', 'o', 't', 'e');
    await app.waitReady(60_000);
    await waitFor('the typed keys', async () => (await app.markdown()) === 'new note\n', 20_000);
    // The editor reports the change a moment later; the document is then unsaved.
    await waitFor('the unsaved document', async () => (await app.documentState()).dirty, 5_000);
    expect(await app.documentState()).toEqual({ currentPath: null, dirty: true });
  }, 120_000);

  it.each([
    // Letters, a space, a correction and a key the editor handles itself.
    ['letters and a correction', ['a', 'b', 'x', 'BackSpace', 'c', 'space'], 'abc '],
    ['a word typed fast', ['w', 'o', 'r', 'd', 's', 'space', 'i', 'n', 'space'], 'words in '],
  ])(
    'keeps keys typed while the editor is built, in order: %s',
    async (_, keys, typed) => {
      const env = world();
      const note = await env.file('big.md', noteOfSize(1_000_000, 'Big'));
      const app = await env.launch({ args: [note], noWait: true });
      await pressKeys(app, 15, ...keys);
      const sent = Date.now();
      await app.waitReady(180_000);
      // The keys went out before there was an editor to take them.
      expect(sent).toBeLessThan(await replacedAt(app));
      const expected = `# ${typed}Big\n\nfirst paragraph\n\nParagraph 1 holds`;
      await waitFor('the typed keys', async () => (await app.markdown()).startsWith(`# ${typed}Big`), 20_000);
      expect((await app.markdown()).slice(0, expected.length)).toBe(expected);
    },
    300_000,
  );
});

// The start of a document the program was started with: keys pressed while
// the editor is still being built reach the document once it is, in the order
// they were typed. Real key presses through X under a window manager.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { type App, TestEnv, waitFor } from './support/harness';
import { noteOfSize, startWindowManager } from './support/typing';

const execFileP = promisify(execFile);

/** Whether the editor has been built yet; false while the page is still loading. */
async function editorBuilt(app: App): Promise<boolean> {
  try {
    return await app.execute<boolean>(`return !!document.querySelector('#editor .ProseMirror');`);
  } catch {
    return false;
  }
}

/** Sends xdotool key names to the program's window, one every `delayMs`. */
async function pressKeys(app: App, delayMs: number, ...keys: string[]): Promise<void> {
  const win = await app.windowId(60_000);
  await execFileP('xdotool', ['windowfocus', '--sync', win], { env: app.env.vars() });
  await execFileP('xdotool', ['key', '--delay', String(delayMs), ...keys], { env: app.env.vars() });
}

describe('the start-up document', () => {
  let env: TestEnv;

  beforeEach(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
  });

  afterEach(async () => {
    await env?.dispose();
  });

  it.each([
    // Letters, a space, a correction and a key the editor handles itself.
    ['letters and a correction', ['a', 'b', 'x', 'BackSpace', 'c', 'space'], 'abc '],
    ['a word typed fast', ['w', 'o', 'r', 'd', 's', 'space', 'i', 'n', 'space'], 'words in '],
  ])(
    'keeps keys typed while the editor is built, in order: %s',
    async (_, keys, typed) => {
      const note = await env.file('big.md', noteOfSize(1_000_000, 'Big'));
      const app = await env.launch({ args: [note], noWait: true });
      await pressKeys(app, 15, ...keys);
      // The keys went out before there was an editor to take them.
      expect(await editorBuilt(app)).toBe(false);
      await app.waitReady(180_000);
      const expected = `# ${typed}Big\n\nfirst paragraph\n\nParagraph 1 holds`;
      await waitFor('the typed keys', async () => (await app.markdown()).startsWith(`# ${typed}Big`), 20_000);
      expect((await app.markdown()).slice(0, expected.length)).toBe(expected);
    },
    300_000,
  );
});

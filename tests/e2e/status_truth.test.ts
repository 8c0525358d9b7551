// The status line and the window title tell the truth about the document:
// an untitled document that was never saved is not "сохранено", and the
// saved state in the status line and the title's "●" follow the dirty flag,
// on a 1 MB document too, once the program has caught up with the typing.

import { promises as fs } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import { caretAtEnd, statusLine } from './support/ui';

/** Waits until the title's mark and the status line's word both show this state. */
async function shows(app: App, dirty: boolean, name: string): Promise<void> {
  const title = `${dirty ? '● ' : ''}${name} — quiltpad`;
  const word = dirty ? ' · не сохранено' : ' · сохранено';
  await waitFor(
    `the title and the status line ${dirty ? 'dirty' : 'clean'}`,
    async () => (await app.windowTitle()) === title && (await statusLine(app)).endsWith(word),
    15000,
  );
  expect((await app.documentState()).dirty).toBe(dirty);
}

describe('the saved state shown', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    app = await env.launch();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('of an untitled document never reads as saved, typed into or not', async () => {
    expect(await statusLine(app)).toBe('Untitled · 0 сл. · 0 зн. · 100% · не сохранено');
    await caretAtEnd(app);
    await app.typeText('draft');
    await waitFor('the edit', async () => (await app.documentState()).dirty);
    // Typed back to nothing: clean again, but still never saved.
    await app.keys('BackSpace', 'BackSpace', 'BackSpace', 'BackSpace', 'BackSpace');
    await waitFor('the edit undone', async () => !(await app.documentState()).dirty);
    await waitFor('the status line', async () => (await statusLine(app)).includes(' 0 зн. '));
    expect(await statusLine(app)).toBe('Untitled · 0 сл. · 0 зн. · 100% · не сохранено');
    expect(await app.windowTitle()).toBe('Untitled — quiltpad');
  });

  it('of a 1 MB note follows the dirty flag through typing and the autosave', async () => {
    const paragraph =
      'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt.';
    const big = await env.file('notes/big.md', `# Big\n\n${Array(11000).fill(paragraph).join('\n\n')}\n`);
    await app.openThroughEvent(big, 30000);
    await shows(app, false, 'big.md');
    await caretAtEnd(app);
    await app.typeText(' more');
    await shows(app, true, 'big.md');
    await waitFor(
      'the autosave',
      async () => (await fs.readFile(big, 'utf8')).endsWith('incididunt. more\n'),
      15000,
    );
    await shows(app, false, 'big.md');
  });
});

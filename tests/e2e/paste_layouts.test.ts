// Ctrl+V pastes the same under a Latin and a Cyrillic keyboard layout: the
// physical key, not the letter it types, decides, and both give the rich
// paste (here: bold text copied from the editor stays bold).

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';

const execFileP = promisify(execFile);

/** Selects the text of the first strong element, the focus in the editor. */
async function selectBold(app: App): Promise<void> {
  await app.execute(`
    const view = document.querySelector('#editor .ProseMirror');
    view.focus();
    const range = document.createRange();
    range.selectNodeContents(view.querySelector('strong'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
}

/** Puts the caret at the end of the last paragraph. */
async function caretAtEnd(app: App): Promise<void> {
  await app.execute(`
    const view = document.querySelector('#editor .ProseMirror');
    view.focus();
    const range = document.createRange();
    range.selectNodeContents([...view.querySelectorAll('p')].pop());
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
}

describe('Ctrl+V under two keyboard layouts', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    const note = await env.file('notes/paste.md', '# Paste\n\nsome **bold** words\n\nend\n');
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
  });

  afterAll(async () => {
    await execFileP('setxkbmap', ['us'], { env: env.vars() }).catch(() => undefined);
    await env?.dispose();
  });

  it.each([
    ['us', 'ctrl+c', 'ctrl+v'],
    ['ru', 'ctrl+Cyrillic_es', 'ctrl+Cyrillic_em'],
  ])('under the %s layout pastes the copied bold text as bold', async (layout, copy, paste) => {
    await execFileP('setxkbmap', [layout], { env: env.vars() });
    try {
      await sleep(200);
      await selectBold(app);
      await app.keys(copy);
      await sleep(300);
      await caretAtEnd(app);
      await app.keys(paste);
      await waitFor('the paste', async () => (await app.markdown()).includes('end'), 5000);
      await waitFor('the pasted text', async () => /\nend\S/.test(await app.markdown()), 5000);
      expect(await app.markdown()).toMatch(/\nend\*\*bold\*\*\n$/);
      // Take it out again for the next layout.
      await app.keys('ctrl+z');
      await waitFor('the paste undone', async () => (await app.markdown()).endsWith('\nend\n'), 5000);
    } finally {
      await execFileP('setxkbmap', ['us'], { env: env.vars() });
    }
  });
});

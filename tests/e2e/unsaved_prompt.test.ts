// The unsaved-changes prompt in the running program means what it says: while
// it is open the autosave writes nothing, "Discard" leaves the file as it was
// on disk, "Cancel" lets the autosave go on. Typed with real key presses, the
// prompt raised by a close request and by a click in the sidebar.

import { promises as fs } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { caretAtEnd, click, promptButton, statusLine, treeRow, waitForPrompt } from './support/ui';

/** How the prompt is brought up while the typed word is younger than the autosave delay. */
const raisers: { name: string; quits: boolean; raise: (app: App, other: string) => Promise<void> }[] = [
  { name: 'a close request', quits: true, raise: (app) => app.requestClose() },
  { name: 'an open from the sidebar', quits: false, raise: (app, other) => click(app, treeRow, [other]) },
];

describe.each(raisers)('the unsaved-changes prompt of $name', ({ quits, raise }) => {
  let env: TestEnv;
  let app: App;
  let note: string;
  let other: string;
  const original = '# Note\n\nbefore\n';

  beforeEach(async () => {
    env = await TestEnv.create();
    note = await env.file('notes/note.md', original);
    other = await env.file('notes/other.md', '# Other\n');
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
  });

  afterEach(async () => {
    await env?.dispose();
  });

  async function typeAndRaise(): Promise<void> {
    await caretAtEnd(app);
    await app.typeText(' typed');
    await raise(app, other);
    await waitForPrompt(app, 'You have unsaved changes.');
    // Well past the autosave's wait: nothing may be written under the prompt.
    await sleep(3500);
    expect(await fs.readFile(note, 'utf8')).toBe(original);
    expect(await statusLine(app)).toMatch(/ · не сохранено$/);
    expect(await app.windowTitle()).toBe('● note.md — quiltpad');
  }

  it('writes nothing while it is open, and "Discard" leaves the file as it was', async () => {
    await typeAndRaise();
    await click(app, promptButton, ['Discard']);
    if (quits) {
      expect(await app.waitForExit()).toBe(0);
    } else {
      await waitFor('the other note', async () => (await app.documentState()).currentPath === other);
      await sleep(2500);
    }
    expect(await fs.readFile(note, 'utf8')).toBe(original);
  });

  it('"Cancel" keeps the edit and the autosave writes it afterwards', async () => {
    await typeAndRaise();
    await click(app, promptButton, ['Cancel']);
    await waitFor('the autosave', async () => (await fs.readFile(note, 'utf8')) !== original, 6000);
    expect(await fs.readFile(note, 'utf8')).toBe('# Note\n\nbefore typed\n');
    await waitFor('the clean state', async () => !(await app.documentState()).dirty);
    expect((await app.documentState()).currentPath).toBe(note);
  });
});

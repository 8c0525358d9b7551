// Saves that fail in the running program: the text on disk stays whole, the
// edit stays in the editor and the document stays dirty with the host's
// message in the toast, and the next save once the fault is gone writes it.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';

const run = promisify(execFile);

/** Puts the caret at the end of the document's last paragraph. */
async function caretAtEnd(app: App): Promise<void> {
  await app.execute(`
    const view = document.querySelector('#editor .ProseMirror');
    const last = [...view.querySelectorAll('p')].pop();
    view.focus();
    const range = document.createRange();
    range.selectNodeContents(last);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
}

describe('a save that fails', () => {
  let env: TestEnv;
  let app: App;
  let disk: string | null = null;

  beforeAll(async () => {
    env = await TestEnv.create();
    const first = await env.file('notes/first.md', '# First\n\nstart\n');
    app = await env.launch({ args: [first] });
    await waitFor('the first note', async () => (await app.documentState()).currentPath === first);
  });

  afterAll(async () => {
    if (disk) await run('umount', ['-l', disk]).catch(() => undefined);
    await env?.dispose();
  });

  it('onto a file that became a folder leaves the folder alone, and the edit is saved once it is gone', async () => {
    const note = await env.file('notes/turns-folder.md', '# Note\n\nbefore\n');
    await app.openThroughEvent(note);
    await caretAtEnd(app);
    await app.typeText(' typed');
    await waitFor('the edit', async () => (await app.documentState()).dirty);
    await fs.rm(note);
    await fs.mkdir(note);
    await fs.writeFile(path.join(note, 'inside.md'), 'kept');

    await app.keys('ctrl+s');
    expect(await waitFor('the failure in the toast', () => app.toast())).toBe(
      `Cannot save ${note}: Is a directory (os error 21)`,
    );
    expect((await app.documentState()).dirty).toBe(true);
    expect(await app.markdown()).toContain('before typed');
    expect(await fs.readFile(path.join(note, 'inside.md'), 'utf8')).toBe('kept');

    await fs.rm(note, { recursive: true });
    await app.keys('ctrl+s');
    await waitFor('the save', async () => !(await app.documentState()).dirty);
    expect(await fs.readFile(note, 'utf8')).toBe('# Note\n\nbefore typed\n');
  });

  it('on a full disk keeps the old text whole and leaves no temporary file', async (ctx) => {
    const mountPoint = path.join(env.work, 'disk');
    await fs.mkdir(mountPoint);
    try {
      await run('mount', ['-t', 'tmpfs', '-o', 'size=64k,mode=0755', 'tmpfs', mountPoint]);
    } catch {
      ctx.skip(); // mounting needs privileges this machine does not give
    }
    disk = mountPoint;
    const old = '# On a small disk\n\nold text\n';
    const note = path.join(mountPoint, 'full.md');
    await fs.writeFile(note, old);
    await app.openThroughEvent(note);
    await caretAtEnd(app);
    // More than the whole disk holds, typed into the editor in one input.
    const added = ' more'.repeat(20000);
    await app.execute(`document.execCommand('insertText', false, arguments[0]);`, [added]);
    await waitFor('the edit', async () => (await app.documentState()).dirty);

    await app.keys('ctrl+s');
    expect(await waitFor('the failure in the toast', () => app.toast())).toBe(
      `Cannot save ${note}: No space left on device (os error 28)`,
    );
    expect((await app.documentState()).dirty).toBe(true);
    expect(await fs.readFile(note, 'utf8')).toBe(old);
    expect(await fs.readdir(mountPoint)).toEqual(['full.md']);

    // With room on the disk again, the whole edit is saved.
    await run('mount', ['-o', 'remount,size=1m', mountPoint]);
    await app.keys('ctrl+s');
    await waitFor('the save', async () => !(await app.documentState()).dirty);
    expect(await fs.readFile(note, 'utf8')).toBe(`# On a small disk\n\nold text${added}\n`);
    expect(await fs.readdir(mountPoint)).toEqual(['full.md']);
  });
});

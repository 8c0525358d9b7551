// Every call the page makes is answered, also when many worker commands run
// at once and their answers race with the workers' own clean-up: the program
// stays up and every reply arrives once, with its own result. A clipboard
// whose holder never answers does not keep the page waiting, and a dialog
// whose page went away (its web process ended) does not stay up answering
// nobody.

import { type ChildProcess, execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { App, START_TIMEOUT_MS, TestEnv, sleep, waitFor } from './support/harness';
import { DirectProgram } from './support/direct_program';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

describe('replies of worker commands', () => {
  let env: TestEnv;
  let app: App;
  const files: string[] = [];

  beforeAll(async () => {
    env = await TestEnv.create();
    for (let i = 0; i < 20; i++) files.push(await env.file(`notes/n${i}.md`, `# Note ${i}\n`));
    app = await env.launch();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('thousands at once are all answered with their own results, and the program stays up', async () => {
    const answers = await app.session.executeAsync<{ right: number; wrong: number; failed: string[] }>(
      `const [files, done] = arguments;
       const calls = [];
       for (let round = 0; round < 150; round++) {
         for (const [i, path] of files.entries()) {
           calls.push(window.__quiltpadTest.invoke('read_file_meta', { path }).then(
             (meta) => (meta.content === '# Note ' + i + '\\n' ? 'right' : 'wrong'),
             (e) => 'failed: ' + String(e)));
         }
       }
       Promise.all(calls).then((outcomes) => done({
         right: outcomes.filter((o) => o === 'right').length,
         wrong: outcomes.filter((o) => o === 'wrong').length,
         failed: outcomes.filter((o) => o.startsWith('failed')).slice(0, 3),
       }));`,
      [files],
    );
    expect(answers).toEqual({ right: 3000, wrong: 0, failed: [] });
    expect(await app.exitStatus()).toBeUndefined();
    expect(await app.invoke('read_file_meta', { path: files[0] })).toMatchObject({ content: '# Note 0\n' });
  });
});

describe('a clipboard whose holder never answers', () => {
  let env: TestEnv;
  let app: App;
  let holder: ChildProcess | undefined;

  beforeAll(async () => {
    env = await TestEnv.create();
    app = await env.launch();
  });

  afterAll(async () => {
    holder?.kill();
    await env?.dispose();
  });

  it('answers each read with a message, and reads work again once the holder is gone', async () => {
    holder = spawn('python3', [path.join(here, 'support/silent_clipboard.py')], {
      env: env.vars(),
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    await new Promise<void>((resolve, reject) => {
      holder!.stdout!.once('data', (chunk: Buffer) =>
        chunk.toString().startsWith('owner') ? resolve() : reject(new Error(chunk.toString())),
      );
      holder!.once('exit', (code) => reject(new Error(`the clipboard holder ended with ${code}`)));
    });

    const reads = await app.session.executeAsync<string[]>(
      `const done = arguments[0];
       const read = () => window.__quiltpadTest.invoke('clipboard.read_text').then(
         (text) => 'text: ' + text, (e) => 'error: ' + String(e));
       Promise.all([read(), read(), read()]).then(done);`,
    );
    expect(reads).toEqual(Array(3).fill('error: The clipboard did not answer'));

    holder.kill();
    await waitFor('the holder to end', () => holder!.exitCode !== null || holder!.signalCode !== null);
    await app.invoke('clipboard.write_text', { text: 'after the holder' });
    expect(await app.invoke('clipboard.read_text')).toBe('after the holder');
    expect(await app.exitStatus()).toBeUndefined();
  });
});

describe('a dialog whose page went away', () => {
  let env: TestEnv | undefined;

  afterEach(async () => {
    await env?.dispose();
    env = undefined;
  });

  it('closes when the web process ends, and the page loaded again gets dialogs that work', async () => {
    env = await TestEnv.create();
    const program = new DirectProgram(env);
    const note = await env.file('notes/plan.md', '# Plan\n\nSome text.\n');
    await program.start(note);

    await program.x('key', 'ctrl+shift+s');
    const orphan = await program.dialog('the save dialog');
    process.kill(await program.webProcess(), 'SIGKILL');
    await waitFor('the dialog to close', async () => !(await program.windows()).includes(orphan), 10000);

    // The page is back with its file, and asks for a dialog of its own.
    const title = 'plan.md — quiltpad';
    await waitFor(
      'the page loaded again',
      async () => (await program.x('getwindowname', program.window)).stdout.trim() === title,
      START_TIMEOUT_MS,
    );
    // A click in the text, so the keys go to the page and not to the notice above it.
    await program.x('windowfocus', '--sync', program.window);
    await program.clickAt({ x: 600, y: 400 });
    // A page still starting under a loaded machine may miss the first press.
    const dialog = await waitFor(
      'a new save dialog',
      async () => {
        await program.x('key', 'ctrl+shift+s');
        return waitFor(
          'the dialog',
          async () => (await program.windows()).find((w) => w !== program.window),
          5000,
        ).catch(() => undefined);
      },
      START_TIMEOUT_MS,
    );
    await program.x('windowfocus', '--sync', dialog);
    await sleep(300);
    const copy = path.join(env.work, 'notes/copy.md');
    await program.x('key', '--clearmodifiers', 'ctrl+a');
    await program.x('type', '--delay', '10', copy);
    await sleep(500);
    await program.x('key', 'Return');
    await waitFor('the copy saved', () =>
      execFileP('cat', [copy]).then(
        (r) => r.stdout.includes('Some text.'),
        () => false,
      ),
    );
    expect(program.exited).toBeUndefined();
  });
});

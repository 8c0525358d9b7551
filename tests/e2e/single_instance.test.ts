// One instance per session bus: later launches of the same program, in the same
// session, hand their file to the running window and end at once.

import { execFile, spawn } from 'node:child_process';
import { readFileSync, readdirSync, realpathSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, programBinary, sleep, waitFor, type RunResult } from './support/harness';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

/** A later launch is a plain start of the program that must end quickly. */
const HAND_OFF_MS = 5000;

/** Pids of the program (not its helpers) running in this env. */
function programPids(env: TestEnv): number[] {
  const binary = realpathSync(programBinary);
  const tag = `QUILTPAD_E2E_TAG=${env.root}\0`;
  return readdirSync('/proc')
    .filter((n) => /^\d+$/.test(n))
    .map(Number)
    .filter((pid) => {
      try {
        return (
          realpathSync(`/proc/${pid}/exe`) === binary &&
          readFileSync(`/proc/${pid}/environ`, 'latin1').includes(tag)
        );
      } catch {
        return false;
      }
    });
}

/** Starts a later launch and checks that it handed off: status 0, quickly, no output. */
async function launchAgain(env: TestEnv, args: string[], cwd?: string): Promise<RunResult> {
  const started = Date.now();
  const r = await env.run(args, { cwd, timeoutMs: HAND_OFF_MS + 5000 });
  expect({ status: r.status, signal: r.signal, stderr: r.stderr }).toEqual({
    status: 0,
    signal: null,
    stderr: '',
  });
  expect(Date.now() - started).toBeLessThan(HAND_OFF_MS);
  return r;
}

const waitForDocument = (app: App, file: string) =>
  waitFor(`${file} to be open`, async () => (await app.documentState()).currentPath === file);

/**
 * Records every current path the page takes from now on, in order, by looking
 * at the document state whenever the page's content changes.
 */
async function recordOpenedPaths(app: App): Promise<void> {
  await app.execute(`
    window.__pathObserver?.disconnect();
    const seen = (window.__openedPaths = []);
    let last = window.__quiltpadTest.documentState().currentPath;
    const look = () => {
      const p = window.__quiltpadTest.documentState().currentPath;
      if (p !== last) seen.push(p);
      last = p;
    };
    window.__pathObserver = new MutationObserver(look);
    window.__pathObserver.observe(document.body, {
      subtree: true, childList: true, characterData: true, attributes: true });`);
}

const openedPaths = (app: App) => app.execute<string[]>('return window.__openedPaths;');

/** Types into the untitled document until the page counts it as changed. */
async function makeDirty(app: App, text: string): Promise<void> {
  await app.execute(`document.querySelector('#editor .ProseMirror').focus();`);
  await app.typeText(text);
  await waitFor('the document to turn dirty', async () => (await app.documentState()).dirty);
}

/** The unsaved-changes question, once the page shows it. */
async function unsavedPrompt(app: App): Promise<string[]> {
  return waitFor('the unsaved-changes question', () =>
    app.execute<string[] | null>(`
      const modal = document.querySelector('.modal-overlay .modal');
      if (!modal) return null;
      return [modal.querySelector('p').textContent,
              ...[...modal.querySelectorAll('button')].map((b) => b.textContent)];`),
  );
}

async function answerPrompt(app: App, choice: 'save' | 'discard' | 'cancel'): Promise<void> {
  await app.session.click(await app.session.findElement(`.modal-overlay button[data-choice="${choice}"]`));
  await waitFor('the question to close', async () =>
    app.execute<boolean>(`return document.querySelector('.modal-overlay') === null;`),
  );
}

describe('a later launch in the same session', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    app = await env.launch();
    await app.windowId();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('without a file ends with status 0 and leaves the one program and its document alone', async () => {
    expect(programPids(env)).toEqual([app.pid]);
    await recordOpenedPaths(app);
    for (const args of [[], ['--some-option'], ['-x', '--another']]) {
      await launchAgain(env, args);
      expect(programPids(env), args.join(' ')).toEqual([app.pid]);
    }
    await sleep(500); // an event would have arrived by now
    expect(await app.documentState()).toEqual({ currentPath: null, dirty: false });
    expect(await openedPaths(app)).toEqual([]);
    expect(await app.exitStatus()).toBeUndefined();
    expect(await app.visibleWindows()).toEqual([await app.windowId()]);
  });

  it('with a file opens it in the running window', async () => {
    const note = await env.file('handed.md', '# Handed over\n\nFrom a later launch.\n');
    await launchAgain(env, ['--option-first', note]);
    await waitForDocument(app, note);
    expect(await app.markdown()).toBe('# Handed over\n\nFrom a later launch.\n');
    expect(programPids(env)).toEqual([app.pid]);
    expect(await app.windowTitle()).toBe('handed.md — quiltpad');
  });

  it('with a relative path opens the file in the folder it was started from', async () => {
    // A file of the same name beside the running program must not be the one opened.
    await env.file('same-name.md', 'the running program’s folder\n');
    const meant = await env.file('elsewhere/deeper/same-name.md', 'the later launch’s folder\n');
    const launchFolder = realpathSync(path.dirname(meant));
    await launchAgain(env, ['same-name.md'], launchFolder);
    await waitForDocument(app, path.join(launchFolder, 'same-name.md'));
    expect(await app.markdown()).toBe('the later launch’s folder\n');

    const up = await env.file('elsewhere/deeper/../up.md', 'one folder up\n');
    await launchAgain(env, ['../up.md'], launchFolder);
    await waitFor('../up.md', async () => (await app.markdown()) === 'one folder up\n');
    // The path as resolved against the launch folder, in its normal form.
    expect((await app.documentState()).currentPath).toBe(path.join(launchFolder, '../up.md'));
    expect(realpathSync((await app.documentState()).currentPath!)).toBe(realpathSync(up));
  });

  it('opens both files of two quick later launches, in order, and keeps the second', async () => {
    const first = await env.file('quick/first.md', 'first of two\n');
    const second = await env.file('quick/second.md', 'second of two\n');
    await recordOpenedPaths(app);
    // The second launch starts the moment the first has handed off, while the
    // page is still opening the first file.
    await launchAgain(env, [first]);
    await launchAgain(env, [second]);
    await waitForDocument(app, second);
    await sleep(700);
    expect(await openedPaths(app)).toEqual([first, second]);
    expect((await app.documentState()).currentPath).toBe(second);
    expect(await app.markdown()).toBe('second of two\n');
  });
});

describe('a later launch while the document has unsaved changes', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    app = await env.launch();
    await app.windowId();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('asks first; Cancel keeps the changes, Discard opens the file', async () => {
    const note = await env.file('wanted.md', 'the wanted file\n');
    await makeDirty(app, 'draft words');

    await launchAgain(env, [note]);
    expect(await unsavedPrompt(app)).toEqual(['You have unsaved changes.', 'Save', 'Discard', 'Cancel']);
    expect((await app.documentState()).currentPath).toBeNull();
    await answerPrompt(app, 'cancel');
    await sleep(300);
    expect(await app.documentState()).toEqual({ currentPath: null, dirty: true });
    expect(await app.markdown()).toContain('draft words');

    await launchAgain(env, [note]);
    await unsavedPrompt(app);
    await answerPrompt(app, 'discard');
    await waitForDocument(app, note);
    expect(await app.markdown()).toBe('the wanted file\n');
    expect((await app.documentState()).dirty).toBe(false);
  });
});

describe('a killed first instance', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('leaves the name free: the next launch becomes the first instance and serves later ones', async () => {
    const killed = await env.launch();
    await killed.windowId();
    process.kill(killed.pid, 'SIGKILL');
    expect(await killed.waitForExit(10000)).toBe(128 + 9);

    const app = await env.launch();
    await app.windowId();
    expect(programPids(env)).toEqual([app.pid]);

    const note = await env.file('after-kill.md', 'served by the new first instance\n');
    await launchAgain(env, [note]);
    await waitForDocument(app, note);
    expect(await app.markdown()).toBe('served by the new first instance\n');
  });
});

describe('a later launch with a window manager', () => {
  let env: TestEnv;
  let app: App;

  const x = async (cmd: string, ...args: string[]) =>
    (await execFileP(cmd, args, { env: env.vars() })).stdout.trim();
  const activeWindow = async () => {
    const out = await x('xprop', '-root', '_NET_ACTIVE_WINDOW');
    const m = /# (0x[0-9a-f]+)/.exec(out);
    return m ? Number(m[1]) : 0;
  };

  beforeAll(async () => {
    env = await TestEnv.create();
    spawn('openbox', ['--sm-disable'], { env: env.vars(), stdio: 'ignore' });
    await waitFor('the window manager', async () =>
      (await x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK')).includes('window id'),
    );
    app = await env.launch();
    await app.windowId();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('brings the window to the front', async () => {
    const ours = Number(await app.windowId());
    await waitFor('our window to be active', async () => (await activeWindow()) === ours);
    // Another program's window takes the focus.
    spawn('xev', [], { env: env.vars(), stdio: 'ignore' });
    await waitFor('another window to be active', async () => {
      const active = await activeWindow();
      return active !== 0 && active !== ours;
    });
    await sleep(300);
    expect(await activeWindow()).not.toBe(ours); // nothing else brings it back
    await launchAgain(env, []);
    await waitFor('our window to be active again', async () => (await activeWindow()) === ours);
  });

  it('leaves a minimised window minimised but still opens the file in it', async () => {
    const id = await app.windowId();
    await x('xdotool', 'windowminimize', '--sync', id);
    await waitFor('minimised', () => app.invoke<boolean>('window.is_minimized'));
    const note = await env.file('while-minimised.md', 'opened while minimised\n');
    await launchAgain(env, [note]);
    await waitForDocument(app, note);
    expect(await app.markdown()).toBe('opened while minimised\n');
    await sleep(300);
    expect(await app.invoke('window.is_minimized')).toBe(true);
    expect(await x('xprop', '-id', id, '_NET_WM_STATE')).toContain('_NET_WM_STATE_HIDDEN');
  });
});

/** The recent files the page keeps in its local storage, most recent first, once the program has ended. */
async function storedRecentFiles(env: TestEnv): Promise<string[]> {
  const db = path.join(
    env.dataHome,
    'org.quiltpad.Quiltpad/webkit/localstorage/quiltpad_localhost_0.localstorage',
  );
  const read = [
    'import json, sqlite3, sys',
    'row = sqlite3.connect(sys.argv[1]).execute("select value from ItemTable where key = ?", ("quiltpad.recentFiles",)).fetchone()',
    'print(bytes(row[0]).decode("utf-16-le") if row else "[]")',
  ].join('\n');
  const { stdout } = await execFileP('python3', ['-c', read, db]);
  return JSON.parse(stdout) as string[];
}

describe('two launches close together', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('open both files at every delay from 0 to 1000 ms, in either role', async () => {
    const x = async (...args: string[]) =>
      (await execFileP('xdotool', args, { env: env.vars() })).stdout.trim();
    const rounds = 24;
    const lost: string[] = [];
    const roles = { earlierServed: 0, laterServed: 0 };
    for (let round = 0; round < rounds; round++) {
      const delay = Math.round((1000 * round) / (rounds - 1));
      const earlier = await env.file(`close/r${round}-earlier.md`, `earlier ${round}\n`);
      const later = await env.file(`close/r${round}-later.md`, `later ${round}\n`);
      const done = [false, false];
      const launch = (file: string, i: number) =>
        env.run([file], { timeoutMs: 60000 }).then((r) => {
          done[i] = true;
          return r;
        });
      const runs = [launch(earlier, 0)];
      await sleep(delay);
      runs.push(launch(later, 1));

      // The one window of whichever launch became the first instance.
      const windowId = await waitFor(
        'the window',
        async () => {
          try {
            return (await x('search', '--onlyvisible', '--name', 'quiltpad$')).split('\n')[0] || undefined;
          } catch {
            return undefined;
          }
        },
        20000,
        10,
      );
      const handedOff = await waitFor('the handing-over launch to end', () => {
        const ended = done.findIndex((d) => d);
        return ended >= 0 ? ended : undefined;
      });
      expect(
        done.filter((d) => d),
        `${delay} ms`,
      ).toHaveLength(1);
      if (handedOff === 0) roles.laterServed++;
      else roles.earlierServed++;
      const files = [earlier, later];
      // The instance's own file opens first, the handed-over one last and stays.
      const last = `${path.basename(files[handedOff])} — quiltpad`;
      await waitFor(
        'the handed-over file to show',
        async () => (await x('getwindowname', windowId)) === last,
        20000,
      ).catch(() => undefined);
      await execFileP('python3', [path.join(here, 'support/close_request.py'), windowId], {
        env: env.vars(),
      });
      const results = await Promise.all(runs);
      expect(results.map((r) => r.status)).toEqual([0, 0]);
      const recent = await storedRecentFiles(env);
      if (recent[0] !== files[handedOff] || recent[1] !== files[1 - handedOff]) {
        lost.push(
          `${delay} ms: launch ${handedOff + 1} handed over, recent files ${JSON.stringify(recent.slice(0, 2))}`,
        );
      }
    }
    expect(lost).toEqual([]);
    console.log(
      `two launches, ${rounds} rounds: served by the earlier ${roles.earlierServed}, by the later ${roles.laterServed}`,
    );
  }, 300000);
});

describe('without a session bus', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create({ bus: 'none' });
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('every launch runs on its own, and works', async () => {
    // With no address at all GLib would start a bus for the display itself;
    // an address where nothing listens leaves the program without any.
    const options = { env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${env.root}/no-bus-here` } };
    const first = await env.launch(options);
    const second = await env.launch(options);
    expect(programPids(env).sort()).toEqual([first.pid, second.pid].sort());
    const note = await env.file('alone.md', 'still works\n');
    expect(await second.invoke('read_file_meta', { path: note })).toMatchObject({ content: 'still works\n' });
    expect(await first.exitStatus()).toBeUndefined();
  });
});

// The web process ending under the program (killed, as an out-of-memory kill
// would do): the window says so, loads the page again with the file it showed,
// and can always be closed, also while no page answers.

import { execFile, spawn } from 'node:child_process';
import { promises as fs } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, processName, processTree, programBinary, sleep, waitFor } from './support/harness';
import { WebDriverSession, driverReady } from './support/webdriver';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

const CRASH_NOTICE =
  'Страница редактора аварийно завершилась и перезапущена; несохранённый текст восстанавливается из журнала.';

function webProcess(app: App): number | undefined {
  return processTree(app.pid).find((pid) => processName(pid) === 'WebKitWebProcess');
}

async function killWebProcess(app: App, signal: NodeJS.Signals = 'SIGKILL'): Promise<number> {
  const pid = await waitFor('the web process', () => webProcess(app));
  process.kill(pid, signal);
  return pid;
}

/** Asks the window to close as the window manager does, straight through X. */
async function closeRequest(env: TestEnv, windowId: string): Promise<void> {
  await execFileP('python3', [path.join(here, 'support/close_request.py'), windowId], { env: env.vars() });
}

/**
 * The automation build started directly, with a WebDriver attached to it
 * through its inspector port: a session does not outlive the web process, but
 * a new one attaches to the same program.
 */
class AttachedApp {
  session!: WebDriverSession;
  exited: number | undefined;

  private constructor(
    readonly env: TestEnv,
    readonly pid: number,
    private readonly inspector: number,
  ) {}

  static async start(env: TestEnv, args: string[]): Promise<AttachedApp> {
    const app = AttachedApp.direct(env, args, await freePort());
    await app.reattach();
    return app;
  }

  /** Started without a driver (one can attach later when `inspector` is given). */
  static direct(env: TestEnv, args: string[], inspector = 0): AttachedApp {
    const vars: Record<string, string> = inspector
      ? { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` }
      : {};
    const child = spawn(programBinary, ['--automation', ...args], {
      env: env.vars(vars),
      cwd: env.work,
      stdio: 'ignore',
    });
    const app = new AttachedApp(env, child.pid!, inspector);
    child.on('exit', (code, signal) => (app.exited = code ?? 128 + os.constants.signals[signal!]));
    AttachedApp.started.push(app);
    return app;
  }

  private static readonly started: AttachedApp[] = [];

  /**
   * Ends the programs still running: after a test that stopped half-way, the
   * next test's start would find that program and hand its file over to it.
   */
  static async endAll(): Promise<void> {
    for (const app of AttachedApp.started.splice(0)) {
      if (app.exited !== undefined) continue;
      process.kill(app.pid, 'SIGKILL');
      await app.waitForExit().catch(() => undefined);
    }
  }

  /** A session through a driver of its own, once the page is ready (again). */
  async reattach(): Promise<void> {
    // A session ends with the web process, and its driver takes no other.
    const port = await freePort();
    spawn('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${this.inspector}`], {
      env: this.env.vars(),
      stdio: 'ignore',
    });
    const base = `http://127.0.0.1:${port}`;
    await waitFor('WebKitWebDriver', () => driverReady(base), 10000, 25);
    const session = await WebDriverSession.create(base, {});
    await waitFor(
      'the page to be ready',
      async () => {
        if (this.exited !== undefined) throw new Error(`program exited with ${this.exited}`);
        return session.execute<boolean>('return !!window.__quiltpadTest?.ready;');
      },
      30000,
      100,
    );
    this.session = session;
  }

  async call(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
    return this.session.executeAsync(
      `const [name, args, done] = arguments;
       window.__quiltpadTest.invoke(name, args).then(done, (e) => done({ error: String(e) }));`,
      [name, args],
    );
  }

  state(): Promise<{ currentPath: string | null; dirty: boolean }> {
    return this.session.execute('return window.__quiltpadTest.documentState();');
  }

  webProcess(): number | undefined {
    return processTree(this.pid).find((pid) => processName(pid) === 'WebKitWebProcess');
  }

  async x(cmd: string, ...args: string[]): Promise<string> {
    return (await execFileP(cmd, args, { env: this.env.vars() })).stdout.trim();
  }

  async visibleWindows(): Promise<string[]> {
    try {
      return (await this.x('xdotool', 'search', '--onlyvisible', '--pid', String(this.pid)))
        .split('\n')
        .filter(Boolean);
    } catch {
      return [];
    }
  }

  async windowId(): Promise<string> {
    return waitFor('the window', async () => (await this.visibleWindows())[0], 30000);
  }

  waitForExit(timeoutMs = 10000): Promise<number> {
    return waitFor('the program to end', () => this.exited, timeoutMs, 25);
  }
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

describe('a killed web process', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
  });

  afterEach(async () => {
    await AttachedApp.endAll();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('is reported, the page comes back with the file it showed, and the window closes as usual', async () => {
    const note = await env.file('shown.md', '# Shown\n\nStill here after the crash.\n');
    const app = await AttachedApp.start(env, []);
    await app.call('event.emit', { event: 'open-path', payload: note });
    await waitFor('the file', async () => (await app.state()).currentPath === note);
    const windowId = await app.windowId();

    for (let crash = 1; crash <= 2; crash++) {
      const killed = await waitFor('the web process', () => app.webProcess());
      process.kill(killed, 'SIGKILL');
      await app.reattach();
      expect(app.webProcess()).not.toBe(killed);
      expect(await app.call('window.notice'), `crash ${crash}`).toBe(CRASH_NOTICE);
      await waitFor('the shown file again', async () => (await app.state()).currentPath === note);
      expect(await app.session.execute('return window.__quiltpadTest.markdown();')).toBe(
        '# Shown\n\nStill here after the crash.\n',
      );
      expect(await app.visibleWindows()).toEqual([windowId]);
    }

    // The page loaded again guards the close as before: a dirty document asks.
    await app.session.execute(`document.querySelector('#editor .ProseMirror').focus();`);
    await app.x('xdotool', 'windowfocus', '--sync', windowId, 'type', '--delay', '20', 'more');
    await waitFor('dirty', async () => (await app.state()).dirty);
    await closeRequest(env, windowId);
    await waitFor('the unsaved-changes question', () =>
      app.session.execute<boolean>(`return document.querySelector('.modal-overlay .modal') !== null;`),
    );
    await app.session.click(await app.session.findElement('.modal-overlay button[data-choice="cancel"]'));
    await sleep(300);
    expect(app.exited).toBeUndefined();

    // A third end within the minute: the page is not loaded again by itself
    // (it might die of the same file again) until the user asks for it.
    process.kill(app.webProcess()!, 'SIGKILL');
    await sleep(2000);
    expect(app.webProcess()).toBeUndefined();
    expect(await app.visibleWindows()).toEqual([windowId]);
    await app.x('xdotool', 'windowfocus', '--sync', windowId, 'key', 'space'); // the bar's "Перезапустить"
    await app.reattach();
    await waitFor('the shown file again', async () => (await app.state()).currentPath === note);
    expect(await app.call('window.notice')).toBeNull();
    await closeRequest(env, windowId);
    expect(await app.waitForExit()).toBe(0);
  });

  it('keeps a file handed over while the page is down, and opens it once the page is back', async () => {
    const shown = await env.file('before.md', 'shown before the crash\n');
    const handed = await env.file('handed.md', 'handed over meanwhile\n');
    const app = await AttachedApp.start(env, [shown]);
    await waitFor('the first file', async () => (await app.state()).currentPath === shown);
    process.kill(app.webProcess()!, 'SIGKILL');
    const later = await env.run([handed], { timeoutMs: 10000 });
    expect(later.status).toBe(0);
    await app.reattach();
    await waitFor('the handed-over file', async () => (await app.state()).currentPath === handed);
    expect(await app.session.execute('return window.__quiltpadTest.markdown();')).toBe(
      'handed over meanwhile\n',
    );
    await closeRequest(env, await app.windowId());
    expect(await app.waitForExit()).toBe(0);
  });

  it('never keeps the window from closing, whenever the close comes after the kill', async () => {
    const delays = [0, 0, 20, 50, 100, 200, 350, 500, 700, 1000, 1500, 2500];
    const slow: string[] = [];
    const ended: string[] = [];
    const note = await env.file('closing.md', 'to be closed\n');
    // Text kept from an earlier end waits in the journal, as after a crash
    // with unsaved text: each start of the page asks about it, and that
    // question holds back the keys typed before it was shown.
    const journal = path.join(env.home, '.local/state/quiltpad/recovery');
    await fs.mkdir(journal, { recursive: true });
    await fs.writeFile(
      path.join(journal, 'kept-draft.json'),
      JSON.stringify({ id: 'kept-draft', path: null, content: 'kept draft\n', saved_at: Date.now() }),
    );
    for (const [round, delay] of delays.entries()) {
      const useKey = round % 2 === 1;
      // Started directly: the page has finished starting once the title names the file.
      const app = AttachedApp.direct(env, [note]);
      const windowId = await app.windowId();
      await waitFor(
        'the page to start',
        async () => (await app.x('xdotool', 'getwindowname', windowId)) === 'closing.md — quiltpad',
        30000,
      );
      process.kill(await waitFor('the web process', () => app.webProcess()), 'SIGKILL');
      await sleep(delay);
      const asked = Date.now();
      if (useKey) await app.x('xdotool', 'windowfocus', '--sync', windowId, 'key', 'ctrl+q');
      else await closeRequest(env, windowId);
      const status = await app.waitForExit(15000).catch(() => undefined);
      const how = `${useKey ? 'Ctrl+Q' : 'close request'} ${delay} ms after the kill`;
      expect(status, how).toBe(0);
      const took = Date.now() - asked;
      ended.push(`${useKey ? 'key' : 'close'}@${delay}:${took}`);
      if (took > 5000) slow.push(how);
    }
    console.log(
      `closed after the web process was killed: ${delays.length} rounds, ms to the end: ${ended.join(' ')}`,
    );
    expect(slow).toEqual([]);
  }, 240000);
});

describe('a page that does not take a close request', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  const dialogOf = (app: App, main: string) =>
    waitFor(
      'the question about the page',
      async () => (await app.visibleWindows()).find((w) => w !== main),
      20000,
    );

  it('lets the user wait for it, and typed-ahead keys mean wait', async () => {
    const app = await env.launch();
    const main = await app.windowId();
    const stopped = await killWebProcess(app, 'SIGSTOP');
    await closeRequest(env, main);
    const dialog = await dialogOf(app, main);
    await execFileP('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Return'], { env: env.vars() });
    await waitFor('the question to go', async () => (await app.visibleWindows()).length === 1);
    await sleep(500);
    expect(await app.exitStatus()).toBeUndefined();
    // The page wakes up and takes the request: a clean document closes.
    process.kill(stopped, 'SIGCONT');
    expect(await app.waitForExit(10000)).toBe(0);
  });

  it.each(['a close request', 'Ctrl+Q'])(
    'lets the user close the window without it, after %s',
    async (how) => {
      const app = await env.launch();
      const main = await app.windowId();
      await killWebProcess(app, 'SIGSTOP');
      if (how === 'Ctrl+Q') {
        await execFileP('xdotool', ['windowfocus', '--sync', main, 'key', 'ctrl+q'], { env: env.vars() });
      } else {
        await closeRequest(env, main);
      }
      const dialog = await dialogOf(app, main);
      await execFileP('xdotool', ['windowfocus', '--sync', dialog, 'key', 'shift+Tab', 'space'], {
        env: env.vars(),
      });
      expect(await app.waitForExit(10000)).toBe(0);
    },
  );
});

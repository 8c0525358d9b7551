// Drives the real program in a real window. A TestEnv is one test's world: its
// own HOME and XDG folders, by default its own X display and session bus. Launch
// starts WebKitWebDriver in it and, through a session, the automation build of
// the program, then waits until the page has finished starting.
//
// Every process started here carries QUILTPAD_E2E_TAG=<env root> in its
// environment, so dispose() finds and ends exactly those processes (WebKit's
// helpers included, even after they lost their parent) and nothing else.

import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { promises as fs, readFileSync, readdirSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { WebDriverSession, driverReady } from './webdriver';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');

/** The automation build of the program. */
export const programBinary = path.resolve(
  process.env.QUILTPAD_BINARY ?? path.join(repoRoot, 'build-automation/quiltpad'),
);

const TAG = 'QUILTPAD_E2E_TAG';
const PAGE_ORIGIN = 'quiltpad://localhost/';

export const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/**
 * Polls `probe` until it yields a value other than undefined/false/null. The
 * deadline is for a machine loaded with many programs at once: a wait for
 * what does come ends as soon as it is there.
 */
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | null | false> | T | undefined | null | false,
  timeoutMs = 30000,
  intervalMs = 50,
): Promise<T> {
  const end = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const v = await probe();
      if (v !== undefined && v !== null && v !== false) return v as T;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}${last ? ` (last error: ${String(last)})` : ''}`);
    }
    await sleep(intervalMs);
  }
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address() as net.AddressInfo;
      srv.close(() => resolve(port));
    });
  });
}

/**
 * How long the tests wait for a program or one of its helpers to start. A
 * loaded machine running many programs at once takes many times longer than
 * an idle one; the waits end as soon as the start is done.
 */
export const START_TIMEOUT_MS = 60000;

/** Reads the first line a child writes to the given stream. */
function firstLine(
  stream: NodeJS.ReadableStream,
  what: string,
  timeoutMs = START_TIMEOUT_MS,
): Promise<string> {
  return new Promise((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), timeoutMs);
    stream.on('data', (chunk: Buffer) => {
      buf += chunk.toString();
      const nl = buf.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(buf.slice(0, nl).trim());
      }
    });
    stream.on('end', () => {
      clearTimeout(timer);
      reject(new Error(`${what} ended before it was ready`));
    });
  });
}

function procPpid(pid: number): number | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return undefined;
  }
}

function allPids(): number[] {
  return readdirSync('/proc')
    .filter((n) => /^\d+$/.test(n))
    .map(Number);
}

/** `pid` and all its living descendants. */
export function processTree(pid: number): number[] {
  const children = new Map<number, number[]>();
  for (const p of allPids()) {
    const pp = procPpid(p);
    if (pp !== undefined) children.set(pp, [...(children.get(pp) ?? []), p]);
  }
  const out: number[] = [];
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop()!;
    if (procPpid(p) === undefined) continue;
    out.push(p);
    todo.push(...(children.get(p) ?? []));
  }
  return out;
}

/** The base name of the process's executable as started (argv[0]). */
export function processName(pid: number): string {
  try {
    const argv0 = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
    return path.basename(argv0) || readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

/** Proportional set size of one process in KiB (0 when it is gone). */
export function pssKiB(pid: number): number {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

function taggedPids(tag: string): number[] {
  const needle = `${TAG}=${tag}\0`;
  return allPids().filter((p) => {
    if (p === process.pid) return false;
    try {
      return readFileSync(`/proc/${p}/environ`, 'latin1').includes(needle);
    } catch {
      return false;
    }
  });
}

function kill(pid: number, signal: NodeJS.Signals): void {
  try {
    process.kill(pid, signal);
  } catch {
    // already gone
  }
}

export interface EnvOptions {
  /** 'own' (default): a private Xvfb for this env; 'inherit': the DISPLAY of the test run. */
  display?: 'own' | 'inherit';
  /** 'own' (default): a private session bus; 'inherit': the run's bus; 'none': no bus at all. */
  bus?: 'own' | 'inherit' | 'none';
}

export interface RunResult {
  status: number | null;
  signal: NodeJS.Signals | null;
  stdout: string;
  stderr: string;
}

/** One test's world: fresh HOME and XDG folders, a display and a session bus. */
export class TestEnv {
  readonly home: string;
  readonly configHome: string;
  readonly dataHome: string;
  readonly cacheHome: string;
  readonly runtimeDir: string;
  /** A folder for the test's own documents. */
  readonly work: string;
  display = '';
  busAddress = '';
  private readonly children: ChildProcess[] = [];
  private launches = 0;
  private readonly apps: App[] = [];

  private constructor(readonly root: string) {
    this.home = path.join(root, 'home');
    this.configHome = path.join(this.home, '.config');
    this.dataHome = path.join(this.home, '.local/share');
    this.cacheHome = path.join(this.home, '.cache');
    this.runtimeDir = path.join(root, 'runtime');
    this.work = path.join(root, 'work');
  }

  static async create(options: EnvOptions = {}): Promise<TestEnv> {
    const root = await fs.mkdtemp(path.join(os.tmpdir(), 'quiltpad-e2e-'));
    const env = new TestEnv(root);
    try {
      for (const d of [env.configHome, env.dataHome, env.cacheHome, env.work]) {
        await fs.mkdir(d, { recursive: true });
      }
      await fs.mkdir(env.runtimeDir, { mode: 0o700 });
      await env.startDisplay(options.display ?? 'own');
      await env.startBus(options.bus ?? 'own');
    } catch (e) {
      await env.dispose();
      throw e;
    }
    return env;
  }

  /** The environment every process of this env gets. */
  vars(extra: Record<string, string> = {}): Record<string, string> {
    const keep = ['PATH', 'LANG', 'LC_ALL', 'TZ', 'USER', 'LOGNAME', 'SHELL'];
    const base: Record<string, string> = {};
    for (const k of keep) if (process.env[k] !== undefined) base[k] = process.env[k]!;
    return {
      ...base,
      LANG: process.env.LANG ?? 'C.UTF-8',
      HOME: this.home,
      XDG_CONFIG_HOME: this.configHome,
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_RUNTIME_DIR: this.runtimeDir,
      NO_AT_BRIDGE: '1',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      GDK_BACKEND: 'x11',
      ...(this.display ? { DISPLAY: this.display } : {}),
      ...(this.busAddress ? { DBUS_SESSION_BUS_ADDRESS: this.busAddress } : {}),
      [TAG]: this.root,
      ...extra,
    };
  }

  private spawnTagged(cmd: string, args: string[], stdio: ('ignore' | 'pipe')[]): ChildProcess {
    const child = spawn(cmd, args, { env: this.vars(), stdio, cwd: this.root });
    this.children.push(child);
    return child;
  }

  private async startDisplay(mode: 'own' | 'inherit'): Promise<void> {
    if (mode === 'inherit') {
      if (!process.env.DISPLAY) throw new Error('no DISPLAY: run the tests under tests/run-with-session');
      this.display = process.env.DISPLAY;
      return;
    }
    const xvfb = this.spawnTagged(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
      ['ignore', 'ignore', 'ignore', 'pipe'],
    );
    const fd3 = xvfb.stdio[3] as NodeJS.ReadableStream;
    this.display = `:${await firstLine(fd3, 'Xvfb')}`;
  }

  private async startBus(mode: 'own' | 'inherit' | 'none'): Promise<void> {
    if (mode === 'none') return;
    if (mode === 'inherit') {
      this.busAddress = process.env.DBUS_SESSION_BUS_ADDRESS ?? '';
      return;
    }
    const bus = this.spawnTagged(
      'dbus-daemon',
      ['--session', '--nofork', '--print-address=1'],
      ['ignore', 'pipe', 'ignore'],
    );
    this.busAddress = await firstLine(bus.stdout!, 'dbus-daemon');
  }

  /** Forgets where the user left off: the next start without a file shows an untitled document. */
  async forgetLastSession(): Promise<void> {
    await fs.rm(path.join(this.home, '.local/state/quiltpad/session.json'), { force: true });
  }

  /** Writes a file under the work folder (folders created) and returns its absolute path. */
  async file(relPath: string, content: string | Buffer): Promise<string> {
    const p = path.join(this.work, relPath);
    await fs.mkdir(path.dirname(p), { recursive: true });
    await fs.writeFile(p, content);
    return p;
  }

  /** Runs the program directly (no WebDriver) and waits for it to end. */
  run(args: string[], options: { cwd?: string; timeoutMs?: number } = {}): Promise<RunResult> {
    return new Promise((resolve, reject) => {
      const child = spawn(programBinary, args, {
        env: this.vars(),
        cwd: options.cwd ?? this.work,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      this.children.push(child);
      let stdout = '';
      let stderr = '';
      child.stdout!.on('data', (c: Buffer) => (stdout += c.toString()));
      child.stderr!.on('data', (c: Buffer) => (stderr += c.toString()));
      const timer = setTimeout(() => {
        kill(child.pid!, 'SIGKILL');
        reject(new Error(`program did not end within ${options.timeoutMs ?? 15000} ms; stderr: ${stderr}`));
      }, options.timeoutMs ?? 15000);
      child.on('error', reject);
      child.on('close', (status, signal) => {
        clearTimeout(timer);
        resolve({ status, signal, stdout, stderr });
      });
    });
  }

  /** Starts the program through WebKitWebDriver and waits until its page is ready. */
  async launch(options: LaunchOptions = {}): Promise<App> {
    const dir = path.join(this.root, `launch-${++this.launches}`);
    await fs.mkdir(dir);
    const app = new App(this, dir);
    this.apps.push(app);
    await app.start(options);
    return app;
  }

  /**
   * Ends the programs launched in this env that still run, with their
   * drivers: after a test that stopped half-way, the next test's launch
   * would otherwise find that program and hand its file over to it.
   */
  async endPrograms(): Promise<void> {
    for (const app of this.apps) {
      if (app.pid !== 0 && (await app.exitStatus()) === undefined) {
        kill(app.pid, 'SIGKILL');
        await app.waitForExit().catch(() => undefined);
      }
      app.driver?.kill();
    }
  }

  /** Ends every process started in this env and removes its folders. */
  async dispose(): Promise<void> {
    let pids = taggedPids(this.root);
    for (const p of pids) kill(p, 'SIGTERM');
    const end = Date.now() + 2000;
    while (pids.length && Date.now() < end) {
      await sleep(50);
      const alive = new Set(taggedPids(this.root));
      pids = pids.filter((p) => alive.has(p));
    }
    for (const p of taggedPids(this.root)) kill(p, 'SIGKILL');
    for (const c of this.children) if (c.exitCode === null && c.pid) kill(c.pid, 'SIGKILL');
    await fs.rm(this.root, { recursive: true, force: true });
  }
}

export interface LaunchOptions {
  /** Another program to start in its place (benchmarks start a baseline this way). */
  binary?: string;
  /** Program arguments after "--automation" (for example the file to open). */
  args?: string[];
  /** Working folder of the program (default: the env's work folder). */
  cwd?: string;
  /** How long to wait for the page's start-up (ms). */
  readyTimeoutMs?: number;
  /** Do not wait for `__quiltpadTest.ready`. */
  noWait?: boolean;
  /**
   * Extra environment variables for the program alone. (A program driven
   * through WebDriver never prints: the web view ignores window.print() while
   * automation controls it, so QUILTPAD_PRINT_TO_PDF only works on a program
   * started directly.)
   */
  env?: Record<string, string>;
  /**
   * Variables of the tests' environment the program must not see, to start
   * it as a desktop does (the tests turn WebKit's DMABUF renderer off).
   */
  unsetEnv?: string[];
}

/** The answer of a host call made through the page. */
export type CallResult = { ok: unknown } | { error: string; errorType: string };

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A failed host call: `message` is the host's error text exactly. */
export class HostError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'HostError';
  }
}

/** One running program, driven through its WebDriver session and through X. */
export class App {
  session!: WebDriverSession;
  /** The program's process id. */
  pid = 0;
  /** Epoch time (ms) at which the program was started. */
  execTimeMs = 0;
  /** The WebKitWebDriver process of this launch. */
  driver?: ChildProcess;

  constructor(
    readonly env: TestEnv,
    readonly dir: string,
  ) {}

  /** Paths of what the launch wrapper records. */
  private get files() {
    const f = (n: string) => path.join(this.dir, n);
    return {
      wrapper: f('run'),
      pid: f('pid'),
      status: f('status'),
      exec: f('exec-time'),
      stdout: f('stdout'),
      stderr: f('stderr'),
      driverLog: f('webdriver.log'),
    };
  }

  async start(options: LaunchOptions): Promise<void> {
    const f = this.files;
    // WebKitWebDriver starts [binary, ...args] with its own environment and
    // reports no exit status, so it starts this wrapper, which runs the program
    // as a child and records its start time, pid and exit status.
    const q = (s: string) => `'${s.replace(/'/g, `'\\''`)}'`;
    await fs.writeFile(
      f.wrapper,
      [
        '#!/bin/bash',
        ...(options.unsetEnv ?? []).map((k) => `unset ${k}`),
        ...Object.entries(options.env ?? {}).map(([k, v]) => `export ${k}=${q(v)}`),
        `echo "$EPOCHREALTIME" > ${q(f.exec)}`,
        `${q(options.binary ?? programBinary)} "$@" > ${q(f.stdout)} 2> ${q(f.stderr)} &`,
        'child=$!',
        `echo "$child" > ${q(f.pid)}`,
        `trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP`,
        'wait "$child"; status=$?',
        'while kill -0 "$child" 2>/dev/null; do wait "$child"; status=$?; done',
        `echo "$status" > ${q(f.status + '.tmp')} && mv ${q(f.status + '.tmp')} ${q(f.status)}`,
        '',
      ].join('\n'),
      { mode: 0o755 },
    );

    const port = await freePort();
    const log = await fs.open(f.driverLog, 'w');
    this.driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: this.env.vars(),
      cwd: options.cwd ?? this.env.work,
      stdio: ['ignore', log.fd, log.fd],
    });
    await log.close();
    const base = `http://127.0.0.1:${port}`;
    await waitFor('WebKitWebDriver', () => driverReady(base), START_TIMEOUT_MS, 25);

    this.session = await this.whileRunning(
      WebDriverSession.create(base, {
        'webkitgtk:browserOptions': { binary: f.wrapper, args: ['--automation', ...(options.args ?? [])] },
      }),
    );
    await this.session.setTimeouts({ script: 30000, pageLoad: 5000, implicit: 0 });
    this.pid = Number(
      await waitFor('program pid', () => fs.readFile(f.pid, 'utf8').then((s) => s.trim() || undefined)),
    );
    this.execTimeMs = Number(await fs.readFile(f.exec, 'utf8')) * 1000;
    if (!options.noWait) await this.waitReady(options.readyTimeoutMs ?? START_TIMEOUT_MS);
  }

  /**
   * `step`, unless the program ends first: the driver then waits for a
   * window that never comes (a launch that found a running instance of the
   * same env hands its file over and ends), so the launch fails at once.
   */
  private async whileRunning<T>(step: Promise<T>): Promise<T> {
    let settled = false;
    const ended = (async () => {
      for (;;) {
        const status = await this.exitStatus();
        if (settled) return;
        if (status !== undefined) {
          throw new Error(
            `program exited with ${status} before its session started` +
              ` (an instance of this env still running?): ${await this.stderr()}`,
          );
        }
        await sleep(100);
      }
    })();
    step.catch(() => undefined);
    try {
      return (await Promise.race([step, ended])) as T;
    } finally {
      settled = true;
    }
  }

  /** Waits until the page has finished its start-up. */
  async waitReady(timeoutMs = START_TIMEOUT_MS): Promise<void> {
    await waitFor(
      'the page to be ready',
      async () => {
        const status = await this.exitStatus();
        if (status !== undefined) throw new Error(`program exited with ${status}: ${await this.stderr()}`);
        return this.session.execute<boolean>(
          'return !!(window.__quiltpadTest && window.__quiltpadTest.ready);',
        );
      },
      timeoutMs,
      25,
    ).catch(async (e: Error) => {
      throw new Error(`${e.message}\nprogram stderr:\n${await this.stderr()}`);
    });
  }

  /** Calls a program command or shell service through the page's bridge. */
  async call(name: string, args: Record<string, unknown> = {}): Promise<CallResult> {
    return this.session.executeAsync<CallResult>(
      `const [name, args, done] = arguments;
       Promise.resolve()
         .then(() => window.__quiltpadTest.invoke(name, args))
         .then(
           (v) => done({ ok: v === undefined ? null : v }),
           (e) => done({ error: typeof e === 'string' ? e : e instanceof Error ? e.message : String(e),
                         errorType: typeof e }));`,
      [name, args],
    );
  }

  /** Like call, but resolves with the result and rejects with a HostError. */
  async invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    const r = await this.call(name, args);
    if ('error' in r) throw new HostError(r.error);
    return r.ok as T;
  }

  /**
   * The result of a call as JSON text made inside the page: shows the exact
   * shape the page receives (key order included, which WebDriver does not keep).
   */
  async invokeJson(name: string, args: Record<string, unknown> = {}): Promise<string> {
    const r = await this.session.executeAsync<{ ok?: string; error?: string }>(
      `const [name, args, done] = arguments;
       Promise.resolve()
         .then(() => window.__quiltpadTest.invoke(name, args))
         .then((v) => done({ ok: JSON.stringify(v) }), (e) => done({ error: String(e) }));`,
      [name, args],
    );
    if (r.error !== undefined) throw new HostError(r.error);
    return r.ok!;
  }

  /** A read-only view the page offers tests on `__quiltpadTest` (a value or a function). */
  async view<T = unknown>(name: string): Promise<T> {
    const r = await this.session.executeAsync<{ ok?: T; error?: string }>(
      `const [name, done] = arguments;
       const t = window.__quiltpadTest;
       Promise.resolve()
         .then(() => (typeof t[name] === 'function' ? t[name]() : t[name]))
         .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ error: String(e) }));`,
      [name],
    );
    if (r.error !== undefined) throw new Error(r.error);
    return r.ok as T;
  }

  /** The editor's full Markdown. */
  markdown(): Promise<string> {
    return this.view<string>('markdown');
  }

  /** The page's document state (current path and dirty flag). */
  documentState<T = { currentPath: string | null; dirty: boolean }>(): Promise<T> {
    return this.view<T>('documentState');
  }

  /** The toast's text while it shows, else null. */
  toast(): Promise<string | null> {
    return this.execute<string | null>(`
      const toast = document.getElementById('toast');
      return toast.hidden ? null : toast.textContent;`);
  }

  /** Opens a file the way a second launch does (the "open-path" event) and waits until it is the document. */
  async openThroughEvent(file: string, timeoutMs?: number, intervalMs?: number): Promise<void> {
    await this.invoke('event.emit', { event: 'open-path', payload: file });
    await waitFor(
      `${file} open`,
      async () => (await this.documentState()).currentPath === file,
      timeoutMs,
      intervalMs,
    );
  }

  /** Runs a script in the page. */
  execute<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.session.execute<T>(script, args);
  }

  /** The page's own URL, read inside the page. */
  pageUrl(): Promise<string> {
    return this.execute<string>('return window.location.href;');
  }

  static readonly pageOrigin = PAGE_ORIGIN;

  // ---- the process ----

  /** The exit status once the program has ended, else undefined. */
  async exitStatus(): Promise<number | undefined> {
    try {
      return Number((await fs.readFile(this.files.status, 'utf8')).trim());
    } catch {
      return undefined;
    }
  }

  /** Waits for the program to end and returns its exit status. */
  waitForExit(timeoutMs = 30000): Promise<number> {
    return waitFor('the program to exit', () => this.exitStatus(), timeoutMs, 25);
  }

  stderr(): Promise<string> {
    return fs.readFile(this.files.stderr, 'utf8').catch(() => '');
  }

  stdout(): Promise<string> {
    return fs.readFile(this.files.stdout, 'utf8').catch(() => '');
  }

  /** The program and its WebKit helper processes with their PSS (KiB). */
  memory(): { pid: number; name: string; pssKiB: number }[] {
    return processTree(this.pid).map((pid) => ({ pid, name: processName(pid), pssKiB: pssKiB(pid) }));
  }

  // ---- the window, through X ----

  private async x(cmd: string, args: string[]): Promise<string> {
    const { stdout } = await execFileP(cmd, args, { env: this.env.vars() });
    return stdout.trim();
  }

  /** Visible X windows of the program. */
  async visibleWindows(): Promise<string[]> {
    try {
      const out = await this.x('xdotool', ['search', '--onlyvisible', '--pid', String(this.pid)]);
      return out.split('\n').filter(Boolean);
    } catch {
      return []; // xdotool search exits 1 when nothing matches
    }
  }

  /** The program's visible window, waiting for it to appear. */
  async windowId(timeoutMs = START_TIMEOUT_MS): Promise<string> {
    const ids = await waitFor(
      'the program window',
      async () => {
        const w = await this.visibleWindows();
        return w.length ? w : undefined;
      },
      timeoutMs,
    );
    return ids[0];
  }

  /** The title in the window's title bar. */
  async windowTitle(): Promise<string> {
    return this.x('xdotool', ['getwindowname', await this.windowId()]);
  }

  async geometry(): Promise<Geometry> {
    const out = await this.x('xdotool', ['getwindowgeometry', '--shell', await this.windowId()]);
    const v = Object.fromEntries(out.split('\n').map((l) => l.split('=') as [string, string]));
    return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
  }

  /** Gives the window the keyboard focus. */
  async focus(): Promise<void> {
    await this.x('xdotool', ['windowfocus', '--sync', await this.windowId()]);
  }

  /** Presses key combinations as a user would (xdotool names: "ctrl+s", "Escape"). */
  async keys(...combos: string[]): Promise<void> {
    await this.focus();
    await this.x('xdotool', ['key', '--delay', '30', ...combos]);
  }

  /** Types text as a user would. */
  async typeText(text: string): Promise<void> {
    await this.focus();
    await this.x('xdotool', ['type', '--delay', '20', text]);
  }

  /** Asks the window to close the way the window manager's close button does. */
  async requestClose(): Promise<void> {
    await this.x('python3', [path.join(here, 'close_request.py'), await this.windowId()]);
  }
}

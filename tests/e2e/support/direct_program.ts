// The program started directly, without WebDriver, and driven through X alone:
// the web view ignores window.print() while WebDriver controls it, so whatever
// prints is tested this way.

import { execFile, spawn } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import {
  START_TIMEOUT_MS,
  type TestEnv,
  processName,
  processTree,
  programBinary,
  sleep,
  waitFor,
} from './harness';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export class DirectProgram {
  window = '';
  pid = 0;
  /** The exit status once the program has ended (128 + the signal when killed). */
  exited: number | undefined;

  constructor(readonly env: TestEnv) {}

  x(...args: string[]) {
    return execFileP('xdotool', args, { env: this.env.vars() });
  }

  /** Starts the program on `file` and waits until the window's title names it. */
  async start(file: string, vars: Record<string, string> = {}): Promise<void> {
    // Tagged by the env's variables, so the env's dispose() ends it.
    const program = spawn(programBinary, [file], {
      env: this.env.vars(vars),
      cwd: this.env.work,
      stdio: 'ignore',
    });
    this.pid = program.pid!;
    program.on('exit', (code, signal) => (this.exited = code ?? 128 + os.constants.signals[signal!]));
    this.window = (await waitFor(
      'the program window',
      () => this.windows().then((w) => w[0]),
      START_TIMEOUT_MS,
    ))!;
    // The title names the file once it is open, and every hook is in place by then.
    const title = `${path.basename(file)} — quiltpad`;
    await waitFor(
      'the document',
      async () => (await this.x('getwindowname', this.window)).stdout.trim() === title,
      START_TIMEOUT_MS,
    );
    await this.x('windowfocus', '--sync', this.window);
    await sleep(300);
  }

  /** The program's web process. */
  webProcess(): Promise<number> {
    return waitFor('the web process', () =>
      processTree(this.pid).find((pid) => processName(pid) === 'WebKitWebProcess'),
    );
  }

  async windows(): Promise<string[]> {
    const found = await this.x('search', '--onlyvisible', '--pid', String(this.pid)).catch(() => ({
      stdout: '',
    }));
    return found.stdout.split('\n').filter(Boolean);
  }

  /** Waits for a second window of the program (a dialog) and yields it. */
  async dialog(what: string): Promise<string> {
    return waitFor(what, async () => (await this.windows()).find((w) => w !== this.window), START_TIMEOUT_MS);
  }

  /** A click of the first mouse button at a point of the window. */
  async clickAt(point: { x: number; y: number }): Promise<void> {
    const [x, y] = [point.x, point.y].map((n) => String(Math.round(n)));
    await this.x('mousemove', '--window', this.window, x, y, 'click', '1');
  }

  /** A digest of the pixels the window shows in the box (window coordinates). */
  async digest(box: Box): Promise<string> {
    const script = path.join(here, 'window_digest.py');
    const numbers = [box.x, box.y, box.width, box.height].map((n) => String(Math.round(n)));
    return (
      await execFileP('python3', [script, this.window, ...numbers], { env: this.env.vars() })
    ).stdout.trim();
  }

  /** A digest of the window's menu bar and toolbar band as drawn on the screen. */
  chromeDigest(): Promise<string> {
    return this.digest({ x: 0, y: 0, width: 1100, height: 100 });
  }
}

// What the input-timing tests share: a window manager, documents of a given
// size, the caret placed where typing goes, the page's prompt as the user
// sees it, and real clicks through X.

import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';

import { type App, TestEnv, waitFor } from './harness';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

export interface TimedTyping {
  /** When the X server had taken the first letter (ms since 1970). */
  first: Promise<number>;
  /** When it had taken each letter, once all are typed. */
  sent: Promise<number[]>;
}

/**
 * Types lower-case letters through X into the focused window, one every
 * `gapMs`, and tells when each one went out: on a loaded machine the typing
 * falls behind its rhythm, so the moments are measured, not counted.
 */
export function typeTimed(env: TestEnv, letters: string, gapMs: number): TimedTyping {
  const child = spawn('python3', [path.join(here, 'timed_keys.py'), letters, String(gapMs)], {
    env: env.vars(),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const times: number[] = [];
  let stderr = '';
  let pending = '';
  let firstSent!: (at: number) => void;
  let failed!: (error: Error) => void;
  const first = new Promise<number>((resolve, reject) => {
    firstSent = resolve;
    failed = reject;
  });
  child.stdout!.on('data', (chunk: Buffer) => {
    pending += chunk.toString();
    for (let nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
      times.push(Number(pending.slice(0, nl).split(' ')[1]));
      pending = pending.slice(nl + 1);
      if (times.length === 1) firstSent(times[0]);
    }
  });
  child.stderr!.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  const sent = new Promise<number[]>((resolve, reject) => {
    child.on('error', reject);
    child.on('close', (code) => {
      if (code === 0 && times.length === letters.length) return resolve(times);
      const error = new Error(`typing ended with ${code} after ${times.length} letters: ${stderr}`);
      failed(error);
      reject(error);
    });
  });
  // Whichever of the two the caller awaits reports the failure.
  first.catch(() => undefined);
  sent.catch(() => undefined);
  return { first, sent };
}

/** Starts openbox in the env (it ends with the env) and waits until it manages the screen. */
export async function startWindowManager(env: TestEnv): Promise<void> {
  spawn('openbox', ['--sm-disable'], { env: env.vars(), stdio: 'ignore' });
  await waitFor('the window manager', async () => {
    const { stdout } = await execFileP('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: env.vars() });
    return stdout.includes('window id');
  });
}

/**
 * Gives the tests of the enclosing describe block a world of their own under
 * a window manager: one for the whole block, or a fresh one for each test
 * with `perTest`, disposed of after them. Returns what reads the current one.
 */
export function worldWithWindowManager({ perTest = false } = {}): () => TestEnv {
  let env: TestEnv | undefined;
  (perTest ? beforeEach : beforeAll)(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
  });
  (perTest ? afterEach : afterAll)(async () => {
    await env?.dispose();
    env = undefined;
  });
  return () => {
    if (!env) throw new Error('no world outside the tests of its block');
    return env;
  };
}

/** A Markdown note of about `bytes` bytes: a heading, a first paragraph, then numbered paragraphs. */
export function noteOfSize(bytes: number, title = 'Note'): string {
  const head = `# ${title}\n\nfirst paragraph\n\n`;
  const parts: string[] = [head];
  let size = head.length;
  for (let i = 1; size < bytes; i++) {
    const paragraph = `Paragraph ${i} holds ordinary words of a long note, written to give the editor work.\n\n`;
    parts.push(paragraph);
    size += paragraph.length;
  }
  return parts.join('');
}

/** Puts the caret at the end of the document's first paragraph and the focus in the editor. */
export async function caretInFirstParagraph(app: App): Promise<void> {
  await app.execute(`
    const view = document.querySelector('#editor .ProseMirror');
    const first = view.querySelector('p');
    view.focus();
    const range = document.createRange();
    range.selectNodeContents(first);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
}

/** The text of the first paragraph as the editor shows it. */
export function firstParagraph(app: App): Promise<string> {
  return app.execute<string>(`return document.querySelector('#editor .ProseMirror p').textContent;`);
}

export interface ShownPrompt {
  message: string;
  buttons: string[];
  focused: string | null;
}

/** The newest prompt as shown, or null when none is open. */
export function shownPrompt(app: App): Promise<ShownPrompt | null> {
  return app.execute<ShownPrompt | null>(`
    const all = document.querySelectorAll('.modal-overlay');
    const overlay = all[all.length - 1];
    if (!overlay) return null;
    const focused = overlay.contains(document.activeElement) ? document.activeElement.textContent : null;
    return {
      message: overlay.querySelector('.modal > p').textContent,
      buttons: [...overlay.querySelectorAll('.modal-buttons button')].map((b) => b.textContent),
      focused,
    };`);
}

/** Chooses a button of the newest prompt by its label (a click in the page, not under test). */
export async function answerPrompt(app: App, label: string): Promise<void> {
  const clicked = await app.execute<boolean>(
    `const all = document.querySelectorAll('.modal-overlay');
     const overlay = all[all.length - 1];
     const button = overlay && [...overlay.querySelectorAll('.modal-buttons button')]
       .find((b) => b.textContent === arguments[0]);
     if (!button) return false;
     button.click();
     return true;`,
    [label],
  );
  if (!clicked) throw new Error(`no prompt button "${label}"`);
}

/** The window-relative centre of the first element matching the selector (scrolled into view). */
export async function centreOf(app: App, selector: string, text?: string): Promise<{ x: number; y: number }> {
  return waitFor(`${selector} on the screen`, () =>
    app.execute<{ x: number; y: number } | null>(
      `const el = [...document.querySelectorAll(arguments[0])]
         .find((e) => arguments[1] === null || e.textContent === arguments[1] || e.dataset.path === arguments[1]);
       if (!el) return null;
       el.scrollIntoView({ block: 'nearest' });
       const r = el.getBoundingClientRect();
       return r.width > 0 ? { x: Math.round(r.left + Math.min(r.width / 2, 30)), y: Math.round(r.top + r.height / 2) } : null;`,
      [selector, text ?? null],
    ),
  );
}

/** A left click at a window-relative point, through X as a user makes it. */
export async function clickAt(app: App, point: { x: number; y: number }): Promise<void> {
  const win = await app.windowId();
  await execFileP('xdotool', ['mousemove', '--window', win, String(point.x), String(point.y), 'click', '1'], {
    env: app.env.vars(),
  });
}

/** Letters that no note of these tests holds, different for every round. */
export function roundToken(round: number, length = 10): string {
  const letters = 'bcdfghjkmnpqrstvwxz';
  let n = round;
  let token = 'q';
  while (token.length < length) {
    token += letters[n % letters.length];
    n = Math.floor(n / letters.length) + token.length * 7;
  }
  return token;
}

// What the page benchmarks measure inside a running page, through WebDriver:
// when a document's text is on screen, how long each key press takes to reach
// the editor's document and the screen, how long the main thread stalls, and
// the host calls the page makes meanwhile. Works for the program and for the
// bare-editor baseline alike: both show the document in `.ProseMirror`, and
// the program's first screen, drawn from the file's text before its editor
// is built, is drawn in the editor's own elements: "shown" is the first paint
// of the document's text, whatever draws it.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { sleep, type App } from '../tests/e2e/support/harness';

const execFileP = promisify(execFile);

/** Epoch ms at which the page showed the document (its first heading is in the editor and a frame is done). */
export interface Shown {
  at: number;
  /** The text was already there at the first look: `at` is an upper bound. */
  upperBound: boolean;
}

/**
 * Polls inside the page until the editor holds a first-level heading with
 * `title`, then waits for the frame that draws it. The page may still be
 * loading when asked, so failed attempts are repeated until `timeoutMs`.
 */
export async function waitShown(app: App, title: string, timeoutMs = 120000): Promise<Shown> {
  await app.session.setTimeouts({ script: timeoutMs, pageLoad: timeoutMs, implicit: 0 });
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await app.session.executeAsync<Shown>(
        `const [title, done] = arguments;
         const has = () => [...document.querySelectorAll('.ProseMirror h1')].some((h) => h.textContent === title);
         const first = has();
         // After the frame's callbacks come style, layout and paint; a message
         // posted from a frame callback is handled once they are done.
         const afterFrame = () => requestAnimationFrame(() => {
           const ch = new MessageChannel();
           ch.port1.onmessage = () => done({ at: performance.timeOrigin + performance.now(), upperBound: first });
           ch.port2.postMessage(0);
         });
         if (first) { afterFrame(); return; }
         const tick = () => (has() ? afterFrame() : setTimeout(tick, 2));
         tick();`,
        [title],
      );
    } catch (e) {
      if (Date.now() > end) throw e;
      await sleep(10);
    }
  }
}

/** Epoch ms at which `probe` (a script returning a boolean) first held, watched from inside the page. */
export async function waitInPage(app: App, probe: string, timeoutMs = 120000): Promise<Shown> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await app.session.executeAsync<Shown>(
        `const done = arguments[0];
         const probe = () => { ${probe} };
         const now = () => performance.timeOrigin + performance.now();
         if (probe()) { done({ at: now(), upperBound: true }); return; }
         const tick = () => (probe() ? done({ at: now(), upperBound: false }) : setTimeout(tick, 2));
         tick();`,
      );
    } catch (e) {
      if (Date.now() > end) throw e;
      await sleep(10);
    }
  }
}

/** One key press as the page saw it; times are performance.now() ms. */
export interface KeySample {
  /** The keydown event's own time stamp (when the web process made the event). */
  stamp: number;
  /** The editor's document changed (ProseMirror applied the key). */
  update: number;
  /** The next frame's callbacks ran. */
  frame: number;
  /** That frame's style, layout and paint were done. */
  painted: number;
}

export interface PageTrace {
  keys: KeySample[];
  /** Frames that came more than 50 ms after the previous one: [start, length]. */
  gaps: [number, number][];
  /** Host calls: [command, start, end]. */
  calls: [string, number, number][];
  now: number;
}

/**
 * Installs the in-page recorders: key presses (keydown → document update →
 * frame), a frame-gap monitor and a log of host calls. The document update is
 * seen as a new document node in ProseMirror's top view description, checked
 * after every DOM mutation (our observer runs after the editor's own, which
 * applies the change) and, as a fallback, on every task after the key.
 */
export async function installRecorders(app: App): Promise<void> {
  await app.execute(`
    const root = document.querySelector('#editor .ProseMirror') || document.querySelector('.ProseMirror');
    if (window.__bench) window.__bench.stop = true;
    const b = (window.__bench = { keys: [], gaps: [], calls: [], stop: false });
    const docNode = () => root.pmViewDesc && root.pmViewDesc.node;
    let pending = [];
    const settle = (p, now) => {
      p.update = now;
      p.before = null;
      requestAnimationFrame(() => {
        p.frame = performance.now();
        const ch = new MessageChannel();
        ch.port1.onmessage = () => { p.painted = performance.now(); };
        ch.port2.postMessage(0);
      });
    };
    const check = () => {
      if (!pending.length) return;
      const node = docNode();
      const now = performance.now();
      for (const p of pending) if (node !== p.before) settle(p, now);
      pending = pending.filter((p) => p.update < 0);
    };
    window.addEventListener('keydown', (e) => {
      if (b.stop || e.key.length !== 1) return;
      const p = { stamp: e.timeStamp, update: -1, frame: -1, painted: -1, before: docNode() };
      b.keys.push(p);
      pending.push(p);
      const ch = new MessageChannel();
      ch.port1.onmessage = () => { check(); if (p.update < 0 && !b.stop) ch.port2.postMessage(0); };
      ch.port2.postMessage(0);
    }, true);
    new MutationObserver(check).observe(root, { subtree: true, childList: true, characterData: true });
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      if (now - last > 50) b.gaps.push([last, now - last]);
      last = now;
      if (!b.stop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quiltpad;
    if (channel && !channel.__benchWrapped) {
      const post = channel.postMessage;
      channel.postMessage = function (message) {
        const call = [String(message && message.cmd), performance.now(), -1];
        if (window.__bench) window.__bench.calls.push(call);
        const reply = post.call(this, message);
        const end = () => { call[2] = performance.now(); };
        reply.then(end, end);
        return reply;
      };
      channel.__benchWrapped = true;
    }
  `);
}

/** What the recorders hold now (they keep recording). */
export function readTrace(app: App): Promise<PageTrace> {
  return app.execute<PageTrace>(`
    const b = window.__bench;
    return {
      keys: b.keys.map((k) => ({ stamp: k.stamp, update: k.update, frame: k.frame, painted: k.painted })),
      gaps: b.gaps.slice(), calls: b.calls.slice(), now: performance.now() };
  `);
}

export async function stopRecorders(app: App): Promise<void> {
  await app.execute('if (window.__bench) window.__bench.stop = true;');
}

/**
 * Puts the caret at the end of the `nth` of the editor's top-level paragraphs
 * (counted from the middle of the document), scrolled to the middle of the
 * view, and returns that paragraph's text length.
 */
export async function placeCaret(app: App, nth: number): Promise<number> {
  const len = await app.execute<number>(
    `const [nth] = arguments;
     const root = document.querySelector('.ProseMirror');
     const ps = [...root.querySelectorAll(':scope > p')].filter((p) => p.textContent.length > 40);
     const p = ps[Math.min(ps.length - 1, (ps.length >> 1) + nth)];
     root.focus();
     p.scrollIntoView({ block: 'center' });
     const range = document.createRange();
     range.selectNodeContents(p);
     range.collapse(false);
     const sel = window.getSelection();
     sel.removeAllRanges();
     sel.addRange(range);
     return p.textContent.length;`,
    [nth],
  );
  await sleep(300); // the editor follows the selection change
  return len;
}

/** Types `text` with xdotool into the focused window, a key every `intervalMs`. */
export async function typeWithX(app: App, text: string, intervalMs: number): Promise<void> {
  await app.focus();
  // xdotool waits half its delay after pressing a key and half after releasing it.
  await execFileP('xdotool', ['type', '--delay', String(intervalMs * 2), text], { env: app.env.vars() });
}

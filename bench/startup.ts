// Start-up benchmark of the automation build (run through bench/startup).
//
// Each run gets a fresh world (HOME, XDG folders, its own Xvfb and session
// bus), starts the program with a small document through WebKitWebDriver and
// measures from the program's exec (stamped by the launch wrapper):
//   - page parsed: the navigation's domInteractive, when module scripts start;
//   - script ran: DOMContentLoaded, by which the page's entry script has run;
//   - window visible: the X window mapped (polled every few ms);
//   - text shown: the frame that first paints the document's title, whatever
//     draws it (the first screen drawn from the file's text, or the editor);
//   - text in the editor: the editor holds the title (it has replaced the
//     first screen);
//   - start-up done: window.__quiltpadTest.ready (polled inside the page);
// and, half a second after start-up, the PSS of the program and all its
// descendants (WebKit's web and network processes).

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { TestEnv, sleep, type App } from '../tests/e2e/support/harness';
import { waitInPage, waitShown } from './page_probe';

const execFileP = promisify(execFile);

const TITLE = 'Start-up sample';
/** The editor (not the first screen drawn before it) holds the title. */
const IN_EDITOR = `return [...document.querySelectorAll('#editor > .milkdown:not(#first-screen) .ProseMirror h1')].some((h) => h.textContent === ${JSON.stringify(TITLE)});`;

const SAMPLE = `# ${TITLE}

Some *emphasis*, a [link](https://example.com) and \`code\`.

- one
- two

\`\`\`js
console.log('hello');
\`\`\`

$$
e^{i\\pi} + 1 = 0
$$
`;

interface Sample {
  parsedMs: number;
  scriptMs: number;
  windowMs: number;
  shownMs: number;
  inEditorMs: number;
  readyMs: number;
  readyUpperBound: boolean;
  pss: Map<string, number>; // process name → KiB
}

/** Polls for a visible window on the env's own display; resolves with the epoch ms it was seen. */
async function watchWindow(env: TestEnv, stop: { done: boolean }): Promise<number> {
  const vars = env.vars();
  while (!stop.done) {
    try {
      await execFileP('xdotool', ['search', '--onlyvisible', '--name', 'quiltpad'], { env: vars });
      return Date.now();
    } catch {
      await sleep(5);
    }
  }
  return NaN;
}

/** Epoch ms at which the page reported ready, watched from inside the page. */
async function readyTime(app: App): Promise<{ at: number; upperBound: boolean }> {
  const end = Date.now() + 30000;
  for (;;) {
    try {
      return await app.session.executeAsync<{ at: number; upperBound: boolean }>(
        `const done = arguments[0];
         const now = () => performance.timeOrigin + performance.now();
         const isReady = () => !!(window.__quiltpadTest && window.__quiltpadTest.ready);
         if (isReady()) { done({ at: now(), upperBound: true }); return; }
         const tick = () => (isReady() ? done({ at: now(), upperBound: false }) : setTimeout(tick, 1));
         tick();`,
      );
    } catch (e) {
      // The page may still be loading; try again.
      if (Date.now() > end) throw e;
      await sleep(5);
    }
  }
}

async function oneRun(): Promise<Sample> {
  const env = await TestEnv.create();
  try {
    const doc = await env.file('sample.md', SAMPLE);
    const stop = { done: false };
    const windowSeen = watchWindow(env, stop);
    const app = await env.launch({ args: [doc], noWait: true });
    const shown = await waitShown(app, TITLE, 30000);
    const inEditor = await waitInPage(app, IN_EDITOR, 30000);
    const ready = await readyTime(app);
    const windowAt = await Promise.race([windowSeen, sleep(10000).then(() => NaN)]);
    stop.done = true;
    const nav = await app.execute<{ origin: number; interactive: number; contentLoaded: number }>(
      `const n = performance.getEntriesByType('navigation')[0];
       return { origin: performance.timeOrigin, interactive: n.domInteractive,
                contentLoaded: n.domContentLoadedEventStart };`,
    );
    await sleep(500);
    const pss = new Map<string, number>();
    for (const p of app.memory()) pss.set(p.name, (pss.get(p.name) ?? 0) + p.pssKiB);
    const t0 = app.execTimeMs;
    if (nav.origin < t0)
      throw new Error('the page clock is behind the exec stamp; the figures would be wrong');
    return {
      parsedMs: nav.origin + nav.interactive - t0,
      scriptMs: nav.origin + nav.contentLoaded - t0,
      windowMs: windowAt - t0,
      shownMs: shown.at - t0,
      inEditorMs: inEditor.at - t0,
      readyMs: ready.at - t0,
      readyUpperBound: ready.upperBound,
      pss,
    };
  } finally {
    await env.dispose();
  }
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

export async function main(argv: string[]): Promise<void> {
  const runs = Number(argv[0] ?? 7);
  if (!Number.isInteger(runs) || runs < 1) throw new Error('usage: bench/startup [RUNS]');
  await oneRun(); // warm the system's file caches; not counted
  const samples: Sample[] = [];
  for (let i = 0; i < runs; i++) {
    samples.push(await oneRun());
  }

  const rows: [string, number[], string][] = [
    ['exec → page parsed (domInteractive)', samples.map((s) => s.parsedMs), 'ms'],
    ['exec → entry script ran (DOMContentLoaded)', samples.map((s) => s.scriptMs), 'ms'],
    // The start-up script's fetch, compile and first run.
    ['page parsed → entry script ran', samples.map((s) => s.scriptMs - s.parsedMs), 'ms'],
    ['exec → window visible', samples.map((s) => s.windowMs), 'ms'],
    ['exec → text shown (first paint of the title)', samples.map((s) => s.shownMs), 'ms'],
    ['exec → text in the editor', samples.map((s) => s.inEditorMs), 'ms'],
    ['exec → start-up done (__quiltpadTest.ready)', samples.map((s) => s.readyMs), 'ms'],
  ];
  const names = [...new Set(samples.flatMap((s) => [...s.pss.keys()]))];
  const mib = (kib: number) => kib / 1024;
  rows.push([
    'PSS total, page up',
    samples.map((s) => mib([...s.pss.values()].reduce((a, b) => a + b, 0))),
    'MiB',
  ]);
  for (const n of names) rows.push([`  ${n}`, samples.map((s) => mib(s.pss.get(n) ?? 0)), 'MiB']);

  const width = Math.max(...rows.map((r) => r[0].length));
  const fmt = (v: number) => v.toFixed(0).padStart(5);
  console.log(`quiltpad start-up, ${runs} runs: median [min … max]`);
  for (const [label, xs, unit] of rows) {
    console.log(
      `${label.padEnd(width)}  ${fmt(median(xs))} ${unit.padEnd(3)}  [${fmt(Math.min(...xs))} … ${fmt(Math.max(...xs))}]`,
    );
  }
  const late = samples.filter((s) => s.readyUpperBound).length;
  if (late) console.log(`(start-up was already done when first checked in ${late} runs: upper bound)`);
}

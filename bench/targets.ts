// The figures the program's speed is held to, in one run (run through
// bench/targets, the first part of `make bench`): the program beside the bare
// editor page in the same web view (bench/crepe_baseline), both started as a
// desktop starts them with the bench's notes (formulas, task lists, nested
// lists, tables) on the command line, and, when given, a build of the program
// from before the work on speed. Every (program, measurement, document)
// takes its turn in each round, rotated from round to round; the table shows
// medians.
//
//   open    exec → the document's first heading shown and its frame painted,
//           exec → the editor ready (the bare page is ready when shown), and
//           the PSS of all processes at exec + 5 s;
//   typing  real X key presses (xdotool) in the middle of the document, a key
//           every 100 ms: key → its text painted, the keys that piled up
//           (reached the document after the next key was pressed), and the
//           longest main-thread stall from the last key until 3.5 s later
//           (past the program's autosave);
//   idle    the end of the last 100 ms in which all processes used more than
//           10 % of a core, after the text is shown (bench/idle);
//   closed  the PSS of all processes 5 s after the 1 MB document was replaced
//           by the 2 KB one (the program alone: the bare page opens nothing).
//
// "Before" figures come from --before=PATH (a build measured in this run) or
// else from bench/before.json (recorded once, with the load of that run);
// --record-before=NAME writes the figures measured for --before into that
// file, under the build's name.

import { promises as fs } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { TestEnv, programBinary, sleep, waitFor, type App } from '../tests/e2e/support/harness';
import { benchDocuments, type BenchDocument } from './documents';
import { AS_A_DESKTOP, measure as measureIdle } from './idle.ts';
import {
  installRecorders,
  placeCaret,
  readTrace,
  stopRecorders,
  typeWithX,
  waitInPage,
  waitShown,
} from './page_probe';
import { loadLine, median, printTable, rotate } from './stats';

const here = path.dirname(fileURLToPath(import.meta.url));
const BEFORE_FILE = path.join(here, 'before.json');
const READY = 'return !!(window.__quiltpadTest && window.__quiltpadTest.ready);';
const KEYS = 'the quick brown fox jumps over';
const KEY_GAP_MS = 100;
const AFTER_LAST_KEY_MS = 3500;
const KEYS_WAIT_MS = 180000;

interface Subject {
  name: string;
  /** The program's build, or undefined for the bare editor page. */
  binary?: string;
}

type Figures = Map<string, number[]>;

let viewer = '';
const bare = (s: Subject) => s.binary === undefined;

async function start(env: TestEnv, s: Subject, doc: BenchDocument): Promise<App> {
  const app = bare(s)
    ? await env.launch({
        binary: viewer,
        args: [viewer.replace(/crepe_view$/, 'dist'), doc.path],
        noWait: true,
        unsetEnv: AS_A_DESKTOP,
      })
    : await env.launch({ binary: s.binary, args: [doc.path], noWait: true, unsetEnv: AS_A_DESKTOP });
  await app.session.setTimeouts({ script: 180000, pageLoad: 180000, implicit: 0 });
  return app;
}

const pssMiB = (app: App) => app.memory().reduce((a, p) => a + p.pssKiB, 0) / 1024;

function add(f: Figures, key: string, value: number): void {
  if (Number.isFinite(value)) f.set(key, [...(f.get(key) ?? []), value]);
}

async function open(s: Subject, doc: BenchDocument, f: Figures): Promise<void> {
  const env = await TestEnv.create();
  try {
    const app = await start(env, s, doc);
    const at5s = (async () => {
      await sleep(app.execTimeMs + 5000 - Date.now());
      return pssMiB(app);
    })();
    const shown = await waitShown(app, doc.title, 180000);
    const ready = bare(s) ? shown : await waitInPage(app, READY, 180000);
    add(f, `shown ${doc.label}`, shown.at - app.execTimeMs);
    add(f, `ready ${doc.label}`, ready.at - app.execTimeMs);
    add(f, `pss ${doc.label}`, await at5s);
  } finally {
    await env.dispose();
  }
}

async function typing(s: Subject, doc: BenchDocument, f: Figures): Promise<void> {
  const env = await TestEnv.create();
  try {
    // A copy in the env, so the program's autosave writes there.
    const copy = { ...doc, path: await env.file(`${doc.label}.md`, await fs.readFile(doc.path)) };
    const app = await start(env, s, copy);
    await waitShown(app, doc.title, 300000);
    if (!bare(s)) await waitInPage(app, READY, 300000);
    await sleep(3000); // the start-up's own work settles
    await placeCaret(app, 0);
    await installRecorders(app);
    await typeWithX(app, KEYS, KEY_GAP_MS);
    // A document too slow for the keys gets until the wait is over; a key
    // still not painted then counts with the time it has waited so far.
    const allPainted = await waitFor(
      'every key to be painted',
      async () => {
        const t = await readTrace(app);
        return t.keys.length >= KEYS.length && t.keys.every((k) => k.painted >= 0);
      },
      KEYS_WAIT_MS,
      50,
    ).then(
      () => true,
      () => false,
    );
    if (allPainted) {
      const last = Math.max(...(await readTrace(app)).keys.map((k) => k.update));
      const wait = last + AFTER_LAST_KEY_MS - (await readTrace(app)).now;
      if (wait > 0) await sleep(wait);
    }
    const t = await readTrace(app);
    await stopRecorders(app);
    const last = Math.max(...t.keys.map((k) => k.update));
    add(f, `painted ${doc.label}`, median(t.keys.map((k) => (k.painted >= 0 ? k.painted : t.now) - k.stamp)));
    add(
      f,
      `piled ${doc.label}`,
      t.keys.filter((k, i) => i + 1 < t.keys.length && (k.update < 0 || k.update > t.keys[i + 1]!.stamp))
        .length +
        (KEYS.length - t.keys.length),
    );
    if (allPainted)
      add(
        f,
        `stall ${doc.label}`,
        Math.max(0, ...t.gaps.filter(([at]) => at >= last - 1).map(([, length]) => length)),
      );
  } catch (error) {
    // Keys a document cannot take in time give no figures; the other rows still do.
    console.log(
      `  ${s.name}, typing ${doc.label}: ${error instanceof Error ? error.message : String(error)}`,
    );
  } finally {
    await env.dispose();
  }
}

async function idle(s: Subject, doc: BenchDocument, f: Figures): Promise<void> {
  const sample = await measureIdle({ name: s.name, launch: (env, d) => start(env, s, d) }, doc);
  add(f, 'idle 2k', sample.idleAfterMs);
}

async function closed(s: Subject, docs: Map<string, BenchDocument>, f: Figures): Promise<void> {
  if (bare(s)) return;
  const env = await TestEnv.create();
  try {
    const big = docs.get('1m')!;
    const app = await start(env, s, big);
    await waitInPage(app, READY, 180000);
    await sleep(2000);
    await app.openThroughEvent(docs.get('2k')!.path, 60000);
    await sleep(5000);
    add(f, 'closed 1m', pssMiB(app));
  } finally {
    await env.dispose();
  }
}

interface Row {
  label: string;
  key: string;
  unit: string;
  target: string;
  /** Whether the program's figure meets the target, given all the medians of the run. */
  met?: (m: (subject: string, key: string) => number) => boolean;
}

const ROWS: Row[] = [
  {
    label: 'exec → text shown, 2 KB',
    key: 'shown 2k',
    unit: 'ms',
    target: '≤ 0.75× bare ready, ≤ 550',
    met: (m) => m('quiltpad', 'shown 2k') <= Math.min(550, 0.75 * m('bare', 'ready 2k')),
  },
  {
    label: 'exec → text shown, 1 MB',
    key: 'shown 1m',
    unit: 'ms',
    target: '≤ 1150',
    met: (m) => m('quiltpad', 'shown 1m') <= 1150,
  },
  {
    label: 'exec → text shown, 5 MB',
    key: 'shown 5m',
    unit: 'ms',
    target: '≤ 1500',
    met: (m) => m('quiltpad', 'shown 5m') <= 1500,
  },
  {
    label: 'exec → editor ready, 1 MB',
    key: 'ready 1m',
    unit: 'ms',
    target: '≤ 0.5× bare',
    met: (m) => m('quiltpad', 'ready 1m') <= 0.5 * m('bare', 'ready 1m'),
  },
  {
    label: 'PSS at exec + 5 s, 2 KB',
    key: 'pss 2k',
    unit: 'MiB',
    target: '≤ 150',
    met: (m) => m('quiltpad', 'pss 2k') <= 150,
  },
  {
    label: 'PSS at exec + 5 s, 1 MB',
    key: 'pss 1m',
    unit: 'MiB',
    target: '≤ 300',
    met: (m) => m('quiltpad', 'pss 1m') <= 300,
  },
  { label: 'typing, key → painted, 2 KB', key: 'painted 2k', unit: 'ms', target: '' },
  {
    label: 'typing, key → painted, 1 MB',
    key: 'painted 1m',
    unit: 'ms',
    target: '≤ 3× 2 KB',
    met: (m) => m('quiltpad', 'painted 1m') <= 3 * m('quiltpad', 'painted 2k'),
  },
  {
    label: 'typing, key → painted, 5 MB',
    key: 'painted 5m',
    unit: 'ms',
    target: '≤ 5× 2 KB',
    met: (m) => m('quiltpad', 'painted 5m') <= 5 * m('quiltpad', 'painted 2k'),
  },
  {
    label: `typing, keys piled up of ${KEYS.length}, 1 MB`,
    key: 'piled 1m',
    unit: '',
    target: '0',
    met: (m) => m('quiltpad', 'piled 1m') === 0,
  },
  {
    label: 'typing, longest stall after the last key, 1 MB',
    key: 'stall 1m',
    unit: 'ms',
    target: '≤ 100',
    met: (m) => m('quiltpad', 'stall 1m') <= 100,
  },
  {
    label: 'all processes idle after text shown, 2 KB',
    key: 'idle 2k',
    unit: 'ms',
    target: '≤ 500',
    met: (m) => m('quiltpad', 'idle 2k') <= 500,
  },
  { label: 'PSS 5 s after the 1 MB document closed', key: 'closed 1m', unit: 'MiB', target: '' },
];

interface Recorded {
  build: string;
  note: string;
  medians: Record<string, number>;
}

async function recordedBefore(): Promise<Recorded | undefined> {
  try {
    return JSON.parse(await fs.readFile(BEFORE_FILE, 'utf8')) as Recorded;
  } catch {
    return undefined;
  }
}

export async function main(argv: string[]): Promise<void> {
  let runs = 3;
  let before: string | undefined;
  let record = '';
  let only: Set<string> | undefined;
  for (const a of argv) {
    const [k, v] = [a.slice(2, a.includes('=') ? a.indexOf('=') : undefined), a.slice(a.indexOf('=') + 1)];
    if (k === 'runs') runs = Number(v);
    else if (k === 'viewer') viewer = v;
    else if (k === 'before') before = v;
    else if (k === 'record-before') record = v;
    else if (k === 'only') only = new Set(v.split(','));
    else
      throw new Error(
        `unknown option ${a}\nusage: bench/targets [--runs=N] [--before=PATH [--record-before=NAME]] [--only=quiltpad,bare,before]`,
      );
  }
  if (!viewer) throw new Error('bench/targets passes --viewer=PATH');
  const subjects: Subject[] = [{ name: 'quiltpad', binary: programBinary }, { name: 'bare' }];
  if (before) subjects.push({ name: 'before', binary: before });
  const measured = subjects.filter((s) => !only || only.has(s.name));
  const docs = await benchDocuments(['2k', '1m', '5m']);
  console.log(`the program's targets, ${runs} runs; ${loadLine()} at start`);
  console.log(`documents: ${[...docs.values()].map((d) => `${d.label} = ${d.bytes} bytes`).join(', ')}`);

  const figures = new Map<string, Figures>(subjects.map((s) => [s.name, new Map()]));
  type Job = () => Promise<void>;
  const jobs: Job[] = [];
  for (const s of measured) {
    const f = figures.get(s.name)!;
    for (const d of ['2k', '1m', '5m']) jobs.push(() => open(s, docs.get(d)!, f));
    for (const d of ['2k', '1m', '5m']) jobs.push(() => typing(s, docs.get(d)!, f));
    jobs.push(() => idle(s, docs.get('2k')!, f));
    jobs.push(() => closed(s, docs, f));
  }
  // A measurement that fails (a busy machine can time a WebDriver call out)
  // gives no figure; the others still do.
  const attempt = async (job: Job) => {
    try {
      await job();
    } catch (error) {
      console.log(`  a measurement failed: ${error instanceof Error ? error.message : String(error)}`);
    }
  };
  await attempt(() => open(measured[0], docs.get('2k')!, new Map())); // warm the file caches; not counted
  for (let r = 0; r < runs; r++) {
    for (const job of rotate(jobs, r * 3)) await attempt(job);
    console.log(`  round ${r + 1} of ${runs} done; ${loadLine()}`);
  }

  const med = (subject: string, key: string) => median(figures.get(subject)?.get(key) ?? []);
  const recorded = before ? undefined : await recordedBefore();
  const beforeOf = (key: string) => (before ? med('before', key) : (recorded?.medians[key] ?? NaN));
  const fmt = (v: number, unit: string) =>
    Number.isFinite(v) ? `${v.toFixed(0)}${unit ? ` ${unit}` : ''}` : '—';
  const rows = [['', 'quiltpad', 'bare page', 'quiltpad : bare', 'before', 'target', 'met']];
  for (const row of ROWS) {
    const q = med('quiltpad', row.key);
    const b = med('bare', row.key);
    const ok = row.met && Number.isFinite(q) ? (row.met(med) ? 'yes' : 'no') : '';
    rows.push([
      row.label,
      fmt(q, row.unit),
      fmt(b, row.unit),
      Number.isFinite(q) && Number.isFinite(b) && b > 0 ? `${(q / b).toFixed(2)}×` : '—',
      fmt(beforeOf(row.key), row.unit),
      row.target,
      ok,
    ]);
  }
  console.log(
    `\nmedians of ${runs} runs; before: ${before ? before : recorded ? `${recorded.build} (${recorded.note})` : 'none'}`,
  );
  printTable(rows);

  if (before && record) {
    const medians: Record<string, number> = {};
    for (const row of ROWS) {
      const v = med('before', row.key);
      if (Number.isFinite(v)) medians[row.key] = Math.round(v);
    }
    const out: Recorded = { build: record, note: `${runs} runs, ${loadLine()} at the end`, medians };
    await fs.writeFile(BEFORE_FILE, JSON.stringify(out, null, 2) + '\n');
    console.log(`recorded the before figures in ${BEFORE_FILE}`);
  }
  console.log(`\n${loadLine()} at the end`);
}

// Idle after start (run through bench/idle): the program and the bare editor
// page (bench/crepe_baseline) in the same web view, each started with the
// 2 KB notes on the command line. From the moment the document's text is
// shown it samples, every 50 ms and without touching the page (no WebDriver
// calls meanwhile), the CPU time of every thread of every process of the
// program (the scheduler's own count, to the nanosecond), and reports:
//   - idle after: the end of the last 100 ms in which the processes together
//     use more than 10 % of a core;
//   - CPU used in the periods after the text was shown, by process;
//   - the threads that used the most CPU from 0.5 s after shown on
//     (their names say what they do: the script engine's collector, the
//     painting threads, the network process…).

import { readFileSync, readdirSync } from 'node:fs';

import {
  TestEnv,
  processName,
  processTree,
  programBinary,
  sleep,
  type App,
} from '../tests/e2e/support/harness';
import { benchDocuments, type BenchDocument } from './documents';
import { waitShown } from './page_probe';
import { loadLine, median, printTable, rotate, summary } from './stats';

const TICK_MS = 10; // USER_HZ is 100 on Linux
const SAMPLE_MS = 50;
const WINDOW_MS = 100;
const BUSY_MS = 10;
const PERIODS: [number, number][] = [
  [0, 500],
  [500, 2000],
  [2000, 5000],
  [5000, 8000],
];

// The tests' environment turns WebKit's DMABUF renderer off; a desktop sets
// nothing, so the programs start without that variable. --env=NAME=VALUE adds
// to their environment (to try a setting of GTK or WebKit).
export const AS_A_DESKTOP = ['WEBKIT_DISABLE_DMABUF_RENDERER'];
const USER_ENV: Record<string, string> = {};

export interface Subject {
  name: string;
  launch(env: TestEnv, doc: BenchDocument): Promise<App>;
}

/**
 * CPU ms a thread has run, or NaN when it is gone: the scheduler's own count
 * in nanoseconds (schedstat), else utime + stime from its stat line, which
 * moves in whole ticks of 10 ms and so cannot tell 10 % of a core in 100 ms
 * from 20 %.
 */
function cpuMs(taskDir: string): number {
  try {
    return Number(readFileSync(`${taskDir}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
  } catch {
    // no scheduler statistics in this kernel, or the thread is gone
  }
  try {
    const s = readFileSync(`${taskDir}/stat`, 'utf8');
    const fields = s.slice(s.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) * TICK_MS;
  } catch {
    return NaN;
  }
}

function threadName(pid: number, tid: number): string {
  try {
    return readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

interface Snapshot {
  at: number; // ms after shown
  byProcess: Map<string, number>; // process name → CPU ms of its live threads
  byThread: Map<string, number>; // "process/thread" → CPU ms so far (threads of a name summed)
  byTask: Map<string, number>; // "pid/tid" → CPU ms so far
}

function snapshot(pids: number[], shownAt: number): Snapshot {
  const byProcess = new Map<string, number>();
  const byThread = new Map<string, number>();
  const byTask = new Map<string, number>();
  for (const p of pids) {
    const name = processName(p);
    let tids: string[] = [];
    try {
      tids = readdirSync(`/proc/${p}/task`);
    } catch {
      continue;
    }
    for (const t of tids) {
      const tms = cpuMs(`/proc/${p}/task/${t}`);
      if (!Number.isFinite(tms)) continue;
      byTask.set(`${p}/${t}`, tms);
      byProcess.set(name, (byProcess.get(name) ?? 0) + tms);
      const key = `${name}/${threadName(p, Number(t))}`;
      byThread.set(key, (byThread.get(key) ?? 0) + tms);
    }
  }
  return { at: Date.now() - shownAt, byProcess, byThread, byTask };
}

/** CPU ms all threads ran from `a` to `b`; a thread that ended meanwhile counts until `a`. */
function usedBetween(a: Snapshot, b: Snapshot): number {
  let used = 0;
  for (const [k, ms] of b.byTask) used += Math.max(0, ms - (a.byTask.get(k) ?? 0));
  return used;
}

const total = (m: Map<string, number>) => [...m.values()].reduce((a, b) => a + b, 0);

export interface Sample {
  shownMs: number;
  idleAfterMs: number;
  periods: Map<string, number[]>; // process name → CPU ms per period
  threadsLate: Map<string, number>; // thread → CPU ms from 0.5 s on
  /** Busy windows: [start ms after shown, "process/thread ms" of the threads that ran]. */
  timeline: [number, string][];
}

function differenceAt(
  snaps: Snapshot[],
  from: number,
  to: number,
  pick: (s: Snapshot) => Map<string, number>,
) {
  const first = snaps.find((s) => s.at >= from) ?? snaps[snaps.length - 1];
  const last = [...snaps].reverse().find((s) => s.at <= to) ?? snaps[0];
  const out = new Map<string, number>();
  for (const [k, v] of pick(last)) out.set(k, Math.max(0, v - (pick(first).get(k) ?? 0)));
  return out;
}

export async function measure(subject: Subject, doc: BenchDocument): Promise<Sample> {
  const env = await TestEnv.create();
  try {
    const app = await subject.launch(env, doc);
    const shown = await waitShown(app, doc.title, 60000);
    const snaps: Snapshot[] = [];
    const end = shown.at + PERIODS[PERIODS.length - 1][1];
    // Walking all of /proc for the process tree is slow on a busy machine;
    // the tree is looked up again only every half second.
    let pids = processTree(app.pid);
    let treeAt = Date.now();
    while (Date.now() < end) {
      if (Date.now() - treeAt > 500) {
        pids = processTree(app.pid);
        treeAt = Date.now();
      }
      snaps.push(snapshot(pids, shown.at));
      await sleep(SAMPLE_MS);
    }
    // Busy stretches: the CPU of all processes over the last WINDOW_MS
    // (from the latest sample at least that long before), as a share of
    // that time; the text counts as idle after the last busy one.
    let idleAfter = 0;
    const timeline: [number, string][] = [];
    let from = 0;
    for (let i = 1; i < snaps.length; i++) {
      const [a, b] = [snaps[i - 1], snaps[i]];
      while (from + 1 < i && b.at - snaps[from + 1].at >= WINDOW_MS) from++;
      const w = snaps[from];
      const used = usedBetween(w, b);
      if ((used * WINDOW_MS) / Math.max(WINDOW_MS, b.at - w.at) > BUSY_MS) idleAfter = b.at;
      const threads = [...b.byThread]
        .map(([n, ms]) => [n, ms - (a.byThread.get(n) ?? 0)] as const)
        .filter(([, ms]) => ms >= 0.5);
      if (threads.length) timeline.push([a.at, threads.map(([n, ms]) => `${n} ${ms.toFixed(1)}`).join(', ')]);
    }
    const periods = new Map<string, number[]>();
    PERIODS.forEach(([a, b], i) => {
      for (const [name, ms] of differenceAt(snaps, a, b, (s) => s.byProcess)) {
        const row = periods.get(name) ?? PERIODS.map(() => 0);
        row[i] = ms;
        periods.set(name, row);
      }
    });
    return {
      shownMs: shown.at - app.execTimeMs,
      idleAfterMs: idleAfter,
      periods,
      threadsLate: differenceAt(snaps, 500, Infinity, (s) => s.byThread),
      timeline,
    };
  } finally {
    await env.dispose();
  }
}

export async function main(argv: string[]): Promise<void> {
  let runs = 5;
  let baselineViewer = '';
  const programs = [{ name: 'quiltpad', binary: programBinary }];
  for (const a of argv) {
    const [k, v] = a.replace(/^--/, '').split('=');
    if (k === 'runs') runs = Number(v);
    else if (k === 'viewer') baselineViewer = v;
    else if (k === 'env' && v && a.includes('=', a.indexOf(v) + v.length))
      USER_ENV[v] = a.slice(a.indexOf(v) + v.length + 1);
    else if (k === 'compare' && v && a.includes('=', a.indexOf(v) + v.length)) {
      programs.push({ name: v, binary: a.slice(a.indexOf(v) + v.length + 1) });
    } else
      throw new Error(
        `unknown option ${a}\nusage: bench/idle [--runs=N] [--env=NAME=VALUE] [--compare=NAME=PATH]`,
      );
  }
  if (!baselineViewer) throw new Error('bench/idle passes --viewer=PATH');
  const pageDir = baselineViewer.replace(/crepe_view$/, 'dist');
  const subjects: Subject[] = [
    ...programs.map((p): Subject => ({
      name: p.name,
      launch: (env, doc) =>
        env.launch({
          binary: p.binary,
          args: [doc.path],
          noWait: true,
          env: USER_ENV,
          unsetEnv: AS_A_DESKTOP,
        }),
    })),
    {
      name: 'bare editor page',
      launch: (env, doc) =>
        env.launch({
          binary: baselineViewer,
          args: [pageDir, doc.path],
          noWait: true,
          env: USER_ENV,
          unsetEnv: AS_A_DESKTOP,
        }),
    },
  ];
  const doc = (await benchDocuments(['2k'])).get('2k')!;
  const extra = Object.entries(USER_ENV).map(([k, v]) => `${k}=${v}`);
  console.log(
    `CPU after the text is shown, 2 KB notes${extra.length ? `, with ${extra.join(' ')}` : ''}; ${loadLine()} at start`,
  );
  await measure(subjects[0], doc); // warm the file caches; not counted
  const samples = new Map<string, Sample[]>(subjects.map((s) => [s.name, []]));
  for (let r = 0; r < runs; r++) {
    for (const s of rotate(subjects, r)) samples.get(s.name)!.push(await measure(s, doc));
  }

  console.log(`\n${runs} runs each, alternating: median [min … max]`);
  const head = ['', 'exec → shown, ms', 'idle after shown, ms'];
  for (const [a, b] of PERIODS) head.push(`CPU ${a / 1000}–${b / 1000} s, ms`);
  const rows = [head];
  for (const s of subjects) {
    const x = samples.get(s.name)!;
    const names = [...new Set(x.flatMap((v) => [...v.periods.keys()]))];
    rows.push([
      s.name,
      summary(x.map((v) => v.shownMs)),
      summary(x.map((v) => v.idleAfterMs)),
      ...PERIODS.map((_, i) =>
        summary(x.map((v) => total(new Map([...v.periods].map(([k, r]) => [k, r[i]]))))),
      ),
    ]);
    for (const n of names)
      rows.push([
        `  ${n}`,
        '',
        '',
        ...PERIODS.map((_, i) => summary(x.map((v) => v.periods.get(n)?.[i] ?? 0))),
      ]);
  }
  printTable(rows);

  console.log('\nbusiest threads from 0.5 s after shown on (median CPU ms):');
  for (const s of subjects) {
    const x = samples.get(s.name)!;
    const names = [...new Set(x.flatMap((v) => [...v.threadsLate.keys()]))];
    const top = names
      .map((n) => [n, median(x.map((v) => v.threadsLate.get(n) ?? 0))] as const)
      .filter(([, ms]) => ms > 0)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 10);
    console.log(`  ${s.name}: ${top.map(([n, ms]) => `${n} ${ms.toFixed(0)}`).join(', ') || 'none'}`);
  }
  console.log(
    '\nthe first run, samples with CPU use (ms after shown: process/thread CPU ms since the sample before):',
  );
  for (const s of subjects) {
    console.log(`  ${s.name}:`);
    for (const [at, what] of samples.get(s.name)![0].timeline)
      console.log(`    ${String(at).padStart(5)}: ${what}`);
  }
  console.log(`\n${loadLine()} at the end`);
}

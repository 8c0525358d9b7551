// Big-document benchmark of the automation build (run through bench/page-documents).
//
//   open:   exec → the document's text on screen and exec → start-up done, with
//           the 1 MB and the 5 MB document on the command line;
//   typing: keydown → the editor's document updated and keydown → the frame
//           that shows the key painted, typing with xdotool (10 keys a
//           second by default) in the middle of the 2 KB, 1 MB and 5 MB
//           documents; the keys that piled up (reached the document only
//           after the next key was pressed) and how late the last one was;
//   pause:  after the last key, how long the main thread stalls (frame gaps)
//           while the page checks the document against the saved text (the
//           editor's 200 ms report, the status line) and autosaves it (2 s
//           later), and the host calls it makes meanwhile.
//
// Each launch gets a fresh world (HOME, XDG folders, Xvfb, session bus); the
// runs of the documents (and of the programs, with --compare) take turns, so
// all meet the same machine state. --compare=NAME=PATH adds another build of
// the program (say, the one before a change) to every table.

import { promises as fs } from 'node:fs';

import { TestEnv, programBinary, sleep, waitFor, type App } from '../tests/e2e/support/harness';
import { PLAIN, SIZES, benchDocuments, withPlain, type BenchDocument } from './documents';
import {
  installRecorders,
  placeCaret,
  readTrace,
  stopRecorders,
  typeWithX,
  waitInPage,
  waitShown,
} from './page_probe';
import { finite, loadLine, median, printTable, quantile, ratio, rotate, summary } from './stats';

const READY = 'return !!(window.__quiltpadTest && window.__quiltpadTest.ready);';
const FRAME_MS = 1000 / 60;

interface Program {
  name: string;
  binary: string;
}

interface Options {
  programs: Program[];
  openRuns: number;
  typingRuns: number;
  bursts: number;
  keys: number;
  delayMs: number;
  parts: Set<string>;
  /** Sizes to measure (of those each part measures), and whether the plain documents join them. */
  sizes: Set<string> | null;
  plain: boolean;
}

function parseArgs(argv: string[]): Options {
  const o: Options = {
    programs: [{ name: 'quiltpad', binary: programBinary }],
    openRuns: 3,
    typingRuns: 3,
    bursts: 2,
    keys: 30,
    delayMs: 100,
    parts: new Set(['open', 'typing']),
    sizes: null,
    plain: true,
  };
  for (const a of argv) {
    const [k, v] = a.replace(/^--/, '').split('=');
    if (k === 'open-runs') o.openRuns = Number(v);
    else if (k === 'typing-runs') o.typingRuns = Number(v);
    else if (k === 'bursts') o.bursts = Number(v);
    else if (k === 'keys') o.keys = Number(v);
    else if (k === 'delay') o.delayMs = Number(v);
    else if (k === 'only') o.parts = new Set(v.split(','));
    else if (k === 'docs' && v) o.sizes = new Set(v.split(','));
    else if (k === 'plain' && (v === 'on' || v === 'off')) o.plain = v === 'on';
    else if (k === 'compare' && v && a.includes('=', a.indexOf(v) + v.length)) {
      o.programs.push({ name: v, binary: a.slice(a.indexOf(v) + v.length + 1) });
    } else
      throw new Error(
        `unknown option ${a}\nusage: bench/page-documents [--open-runs=N] [--typing-runs=N] [--bursts=N] [--keys=N] [--delay=MS] [--only=open,typing] [--docs=2k,1m,5m] [--plain=on|off] [--compare=NAME=PATH]`,
      );
  }
  return o;
}

/** The labels a part measures: its sizes, limited by --docs, then their plain documents. */
function labelsOf(sizes: string[], o: Options): string[] {
  const kept = sizes.filter((s) => !o.sizes || o.sizes.has(s));
  return o.plain ? withPlain(kept) : kept;
}

async function launch(env: TestEnv, program: Program, doc: BenchDocument): Promise<App> {
  const app = await env.launch({ binary: program.binary, args: [doc.path], noWait: true });
  await app.session.setTimeouts({ script: 180000, pageLoad: 180000, implicit: 0 });
  return app;
}

// ---- open ----

interface OpenSample {
  shownMs: number;
  readyMs: number;
  upperBound: boolean;
}

async function openOnce(program: Program, doc: BenchDocument): Promise<OpenSample> {
  const env = await TestEnv.create();
  try {
    const app = await launch(env, program, doc);
    const shown = await waitShown(app, doc.title, 180000);
    const ready = await waitInPage(app, READY, 180000);
    return {
      shownMs: shown.at - app.execTimeMs,
      readyMs: ready.at - app.execTimeMs,
      upperBound: shown.upperBound,
    };
  } finally {
    await env.dispose();
  }
}

async function openBench(docs: Map<string, BenchDocument>, o: Options): Promise<void> {
  const labels = labelsOf(['1m', '5m'], o);
  const pairs = o.programs.flatMap((p) => labels.map((l) => ({ p, l })));
  const key = (p: Program, l: string) => `${p.name}|${l}`;
  const samples = new Map<string, OpenSample[]>(pairs.map(({ p, l }) => [key(p, l), []]));
  for (let r = 0; r < o.openRuns; r++) {
    for (const { p, l } of rotate(pairs, r)) samples.get(key(p, l))!.push(await openOnce(p, docs.get(l)!));
  }
  console.log(`\nopen from the command line, ${o.openRuns} runs each, alternating: median [min … max] ms`);
  const rows = [['program, document', 'exec → text shown', 'exec → start-up done']];
  for (const l of labels) {
    for (const p of o.programs) {
      const s = samples.get(key(p, l))!;
      rows.push([
        `${p.name}, ${l} (${(docs.get(l)!.bytes / 1048576).toFixed(1)} MB)`,
        summary(s.map((x) => x.shownMs)),
        summary(s.map((x) => x.readyMs)),
      ]);
    }
  }
  printTable(rows);
  const late = [...samples.values()].flat().filter((s) => s.upperBound).length;
  if (late) console.log(`(the text was already shown when first checked in ${late} runs: upper bound)`);
}

// ---- typing and the pause after it ----

interface Burst {
  keyToUpdate: number[];
  keyToPainted: number[];
  /** Keys that reached the document only after the next key was pressed. */
  piledUp: number;
  /** The last key → its text painted. */
  lastPainted: number;
  /** Between one key's keydown and the next one's, as the page saw them. */
  intervals: number[];
  /** Frame gaps after the last key: [start relative to the last update, length]. */
  gaps: [number, number][];
  calls: [string, number, number][];
  savedMs: number;
}

const TYPED = 'the quick brown fox jumps over the lazy dog again and again ';

async function burst(app: App, doc: BenchDocument, n: number, o: Options): Promise<Burst> {
  await placeCaret(app, n * 7);
  await installRecorders(app);
  const text = TYPED.slice(0, o.keys - 1) + String.fromCharCode(97 + (n % 26));
  await typeWithX(app, text, o.delayMs);
  await waitFor(
    'every key to reach the document',
    async () => {
      const t = await readTrace(app);
      return t.keys.length >= text.length && t.keys.every((k) => k.painted >= 0);
    },
    120000,
    50,
  ).catch(async (e: Error) => {
    const t = await readTrace(app);
    throw new Error(`${e.message}: ${t.keys.length} of ${text.length} keys seen`);
  });
  // The autosave writes the typed text; wait for it, then a little longer.
  const started = Date.now();
  await waitFor(
    'the autosave',
    async () => {
      const state = await app.documentState();
      if (state.dirty || Date.now() - started < 1000) return false;
      return (await fs.readFile(doc.path, 'utf8')).includes(text);
    },
    120000,
    100,
  );
  const savedMs = Date.now() - started;
  await sleep(1000);
  const t = await readTrace(app);
  await stopRecorders(app);
  const lastUpdate = Math.max(...t.keys.map((k) => k.update));
  return {
    keyToUpdate: t.keys.map((k) => k.update - k.stamp),
    keyToPainted: t.keys.map((k) => k.painted - k.stamp),
    piledUp: t.keys.filter((k, i) => i + 1 < t.keys.length && k.update > t.keys[i + 1]!.stamp).length,
    lastPainted: t.keys.at(-1)!.painted - t.keys.at(-1)!.stamp,
    intervals: t.keys.slice(1).map((k, i) => k.stamp - t.keys[i]!.stamp),
    gaps: t.gaps.filter(([s]) => s >= lastUpdate - 1).map(([s, d]) => [s - lastUpdate, d]),
    calls: t.calls.filter(([, s]) => s >= lastUpdate).map(([c, s, e]) => [c, s - lastUpdate, e - s]),
    savedMs,
  };
}

async function typingRun(program: Program, doc: BenchDocument, o: Options): Promise<Burst[]> {
  const env = await TestEnv.create();
  try {
    // A copy in the env, so the autosave writes there and every run starts alike.
    const work = await env.file(`${doc.label}.md`, await fs.readFile(doc.path));
    const copy: BenchDocument = { ...doc, path: work };
    const app = await launch(env, program, copy);
    await waitInPage(app, READY, 600000);
    await sleep(3000); // let the start-up's own work settle
    const out: Burst[] = [];
    for (let n = 0; n < o.bursts; n++) out.push(await burst(app, copy, n, o));
    return out;
  } catch (error) {
    // A document too slow to take the keys in time gives no figures, and the others still do.
    console.log(`  ${program.name}, ${doc.label}: ${error instanceof Error ? error.message : String(error)}`);
    return [];
  } finally {
    await env.dispose();
  }
}

function stallStats(bursts: Burst[], from: number, to: number) {
  const within = bursts.map((b) => b.gaps.filter(([s]) => s >= from && s < to));
  return {
    longest: within.map((g) => Math.max(0, ...g.map(([, d]) => d))),
    blocked: within.map((g) => g.reduce((a, [, d]) => a + d - FRAME_MS, 0)),
  };
}

async function typingBench(docs: Map<string, BenchDocument>, o: Options): Promise<void> {
  const labels = labelsOf(['2k', '1m', '5m'], o);
  const pairs = o.programs.flatMap((p) => labels.map((l) => ({ p, l })));
  const key = (p: Program, l: string) => `${p.name}|${l}`;
  const bursts = new Map<string, Burst[]>(pairs.map(({ p, l }) => [key(p, l), []]));
  for (let r = 0; r < o.typingRuns; r++) {
    for (const { p, l } of rotate(pairs, r))
      bursts.get(key(p, l))!.push(...(await typingRun(p, docs.get(l)!, o)));
  }

  const sent = median([...bursts.values()].flat().flatMap((b) => b.intervals));
  console.log(
    `\ntyping with xdotool (${o.keys} keys, one every ${o.delayMs} ms (${sent.toFixed(0)} ms between keydowns, median), ${o.bursts} bursts × ${o.typingRuns} runs per document): ms`,
  );
  const rows = [
    [
      'program, document',
      'key → document: median [min … max]',
      'p90',
      'key → painted: median [min … max]',
      'p90',
      'keys piled up, per burst',
      'last key → painted',
    ],
  ];
  for (const p of o.programs) {
    const med = new Map<string, [number, number]>();
    for (const l of labels) {
      const b = bursts.get(key(p, l))!;
      const up = b.flatMap((x) => x.keyToUpdate);
      const pa = b.flatMap((x) => x.keyToPainted);
      med.set(l, [median(up), median(pa)]);
      rows.push([
        `${p.name}, ${l}`,
        summary(up, 1),
        quantile(up, 0.9).toFixed(1),
        summary(pa, 1),
        quantile(pa, 0.9).toFixed(1),
        `${summary(b.map((x) => x.piledUp))} of ${o.keys}`,
        summary(b.map((x) => x.lastPainted)),
      ]);
    }
    for (const suffix of ['', PLAIN]) {
      const small = med.get('2k' + suffix);
      for (const size of ['1m', '5m']) {
        const large = med.get(size + suffix);
        if (!small || !large) continue;
        rows.push([
          `  ${p.name}, ${size}${suffix} : 2k${suffix}`,
          ratio(large[0], small[0]),
          '',
          ratio(large[1], small[1]),
          '',
          '',
          '',
        ]);
      }
    }
  }
  printTable(rows);

  console.log(
    '\nmain-thread stalls after the last key (frame gaps over 50 ms), per burst: median [min … max] ms',
  );
  const srows = [
    [
      'program, document',
      'longest after the last key',
      'longest, 0–1.5 s (dirty check, status line)',
      'blocked, 0–1.5 s',
      'longest, 1.5 s on (autosave)',
      'blocked, 1.5 s on',
      'saved after',
    ],
  ];
  for (const p of o.programs) {
    for (const l of labels) {
      const b = bursts.get(key(p, l))!;
      const early = stallStats(b, -1, 1500);
      const late = stallStats(b, 1500, Infinity);
      srows.push([
        `${p.name}, ${l}`,
        summary(stallStats(b, -1, Infinity).longest),
        summary(early.longest),
        summary(early.blocked),
        summary(late.longest),
        summary(late.blocked),
        summary(b.map((x) => x.savedMs)),
      ]);
    }
  }
  printTable(srows);

  console.log('\nhost calls after the last key: median duration ms (count per burst)');
  for (const p of o.programs) {
    for (const l of labels) {
      const byCmd = new Map<string, number[]>();
      const b = bursts.get(key(p, l))!;
      for (const x of b) for (const [c, , d] of x.calls) byCmd.set(c, [...(byCmd.get(c) ?? []), d]);
      const parts = [...byCmd].map(
        ([c, ds]) => `${c} ${median(finite(ds)).toFixed(0)} (${(ds.length / b.length).toFixed(1)})`,
      );
      console.log(`  ${p.name}, ${l}: ${parts.join(', ') || 'none'}`);
    }
  }
  console.log('\nstalls of the first burst ([ms after the last key, length ms]):');
  for (const p of o.programs) {
    for (const l of labels) {
      const g = (bursts.get(key(p, l))![0]?.gaps ?? []).map(
        ([st, d]) => `[${st.toFixed(0)}, ${d.toFixed(0)}]`,
      );
      console.log(`  ${p.name}, ${l}: ${g.join(' ') || 'none'}`);
    }
  }
}

export async function main(argv: string[]): Promise<void> {
  const o = parseArgs(argv);
  const docs = await benchDocuments(o.plain ? withPlain(Object.keys(SIZES)) : Object.keys(SIZES));
  console.log(`quiltpad big documents; ${loadLine()} at start`);
  console.log(
    `documents: ${[...docs.values()].map((d) => `${d.label} = ${d.bytes} bytes`).join(', ')} (bench/out/documents)`,
  );
  if (o.parts.has('open')) await openBench(docs, o);
  if (o.parts.has('typing')) await typingBench(docs, o);
  console.log(`\n${loadLine()} at the end`);
}

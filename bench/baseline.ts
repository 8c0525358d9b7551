// Start-up and memory against the baseline (run through bench/baseline): the
// program and a bare page holding only the editor kit in the same web view
// (bench/crepe_baseline), each started with a 2 KB and with a 1 MB document
// on the command line: the notes as users have them (with formulas, task
// lists and nested lists) and, as a second row, the plain ones. Measured from exec (stamped by the launch wrapper):
//   - the document's text shown: its first heading in the editor, and the
//     frame that draws it painted;
//   - total PSS of the program and all its descendants (WebKit's web and
//     network processes) 5 s after exec, and 5 s after the text was shown
//     (the 1 MB document may still be opening at 5 s).
// The (program, document) pairs take turns, rotated from round to round.
// --docs=2k,1m limits the documents (labels of bench/documents.ts).
//
// By default both start as a desktop starts them, without the tests'
// renderer switch; --dmabuf=off turns WebKit's DMABUF renderer off, as the
// end-to-end tests do, and --dmabuf=on forces it on. --compare=NAME=PATH
// adds another build of the program (say, the one before a change).

import { TestEnv, programBinary, sleep, type App } from '../tests/e2e/support/harness';
import { benchDocuments, withPlain, type BenchDocument } from './documents';
import { waitShown } from './page_probe';
import { loadLine, median, printTable, ratio, rotate, summary } from './stats';

interface Subject {
  name: string;
  launch(env: TestEnv, doc: BenchDocument, extraEnv: Record<string, string>): Promise<App>;
}

interface Sample {
  shownMs: number;
  upperBound: boolean;
  pssAt5sMiB: number;
  pssSettledMiB: number;
  byName: Map<string, number>;
}

function totalMiB(app: App): { total: number; byName: Map<string, number> } {
  const byName = new Map<string, number>();
  let total = 0;
  for (const p of app.memory()) {
    total += p.pssKiB;
    byName.set(p.name, (byName.get(p.name) ?? 0) + p.pssKiB / 1024);
  }
  return { total: total / 1024, byName };
}

async function sampleAt(app: App, epochMs: number): Promise<{ total: number; byName: Map<string, number> }> {
  const wait = epochMs - Date.now();
  if (wait > 0) await sleep(wait);
  return totalMiB(app);
}

async function measure(
  subject: Subject,
  doc: BenchDocument,
  extraEnv: Record<string, string>,
): Promise<Sample> {
  const env = await TestEnv.create();
  try {
    const app = await subject.launch(env, doc, extraEnv);
    // The 5 s sample is taken on time even when the text is not shown yet.
    const at5s = sampleAt(app, app.execTimeMs + 5000);
    const shown = await waitShown(app, doc.title, 180000);
    const five = await at5s;
    const settled = await sampleAt(app, shown.at + 5000);
    return {
      shownMs: shown.at - app.execTimeMs,
      upperBound: shown.upperBound,
      pssAt5sMiB: five.total,
      pssSettledMiB: settled.total,
      byName: settled.byName,
    };
  } finally {
    await env.dispose();
  }
}

export async function main(argv: string[]): Promise<void> {
  let runs = 5;
  let dmabuf = 'user';
  let baselineViewer = '';
  let labels = withPlain(['2k', '1m']);
  const programs = [{ name: 'quiltpad', binary: programBinary }];
  for (const a of argv) {
    const [k, v] = a.replace(/^--/, '').split('=');
    if (k === 'runs') runs = Number(v);
    else if (k === 'dmabuf' && (v === 'on' || v === 'off' || v === 'user')) dmabuf = v;
    else if (k === 'viewer') baselineViewer = v;
    else if (k === 'docs' && v) labels = v.split(',');
    else if (k === 'compare' && v && a.includes('=', a.indexOf(v) + v.length)) {
      programs.push({ name: v, binary: a.slice(a.indexOf(v) + v.length + 1) });
    } else
      throw new Error(
        `unknown option ${a}\nusage: bench/baseline [--runs=N] [--dmabuf=user|on|off] [--docs=2k,1m,…] [--compare=NAME=PATH]`,
      );
  }
  if (!baselineViewer) throw new Error('bench/baseline passes --viewer=PATH');
  const pageDir = baselineViewer.replace(/crepe_view$/, 'dist');
  // The tests' environment turns the renderer off; as a desktop the variable is unset.
  const renderer = ({ on: '0', off: '1' } as Record<string, string>)[dmabuf];
  const extraEnv: Record<string, string> = renderer ? { WEBKIT_DISABLE_DMABUF_RENDERER: renderer } : {};
  const unsetEnv = renderer ? [] : ['WEBKIT_DISABLE_DMABUF_RENDERER'];

  const subjects: Subject[] = [
    ...programs.map((p): Subject => ({
      name: p.name,
      launch: (env, doc, e) =>
        env.launch({ binary: p.binary, args: [doc.path], noWait: true, env: e, unsetEnv }),
    })),
    {
      name: 'bare editor page',
      launch: (env, doc, e) =>
        env.launch({ binary: baselineViewer, args: [pageDir, doc.path], noWait: true, env: e, unsetEnv }),
    },
  ];
  const docs = await benchDocuments(labels);
  console.log(
    `quiltpad against a bare editor page in the same web view; DMABUF renderer ${dmabuf === 'user' ? 'as a desktop leaves it' : dmabuf}; ${loadLine()} at start`,
  );

  console.log(`documents: ${[...docs.values()].map((d) => `${d.label} = ${d.bytes} bytes`).join(', ')}`);

  const pairs = subjects.flatMap((s) => labels.map((d) => ({ s, d })));
  const samples = new Map<string, Sample[]>();
  const key = (s: string, d: string) => `${s}|${d}`;
  for (const p of pairs) samples.set(key(p.s.name, p.d), []);
  await measure(subjects[0], docs.get(labels[0])!, extraEnv); // warm the file caches; not counted
  for (let r = 0; r < runs; r++) {
    for (const p of rotate(pairs, r))
      samples.get(key(p.s.name, p.d))!.push(await measure(p.s, docs.get(p.d)!, extraEnv));
  }

  console.log(`\n${runs} runs each, alternating: median [min … max]`);
  const rows = [['', 'exec → text shown, ms', 'PSS at exec + 5 s, MiB', 'PSS 5 s after shown, MiB']];
  for (const d of labels) {
    for (const s of subjects) {
      const x = samples.get(key(s.name, d))!;
      rows.push([
        `${s.name}, ${d}`,
        summary(x.map((v) => v.shownMs)),
        summary(x.map((v) => v.pssAt5sMiB)),
        summary(x.map((v) => v.pssSettledMiB)),
      ]);
    }
    const b = samples.get(key('bare editor page', d))!;
    for (const p of programs) {
      const q = samples.get(key(p.name, d))!;
      rows.push([
        `  ${p.name} : bare, ${d}`,
        ratio(median(q.map((v) => v.shownMs)), median(b.map((v) => v.shownMs))),
        ratio(median(q.map((v) => v.pssAt5sMiB)), median(b.map((v) => v.pssAt5sMiB))),
        ratio(median(q.map((v) => v.pssSettledMiB)), median(b.map((v) => v.pssSettledMiB))),
      ]);
    }
  }
  printTable(rows);

  const big = labels.includes('1m') ? '1m' : labels[labels.length - 1];
  console.log(`\nPSS by process 5 s after shown, ${big}, median MiB:`);
  for (const s of subjects) {
    const x = samples.get(key(s.name, big))!;
    const names = [...new Set(x.flatMap((v) => [...v.byName.keys()]))];
    console.log(
      `  ${s.name}: ${names.map((n) => `${n} ${median(x.map((v) => v.byName.get(n) ?? 0)).toFixed(0)}`).join(', ')}`,
    );
  }
  const late = [...samples.values()].flat().filter((v) => v.upperBound).length;
  if (late) console.log(`(the text was already shown when first checked in ${late} runs: upper bound)`);
  console.log(`\n${loadLine()} at the end`);
}

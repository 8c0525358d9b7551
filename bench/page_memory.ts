// Memory over a long session (run through bench/page-memory).
//
// One program, started through WebKitWebDriver in a fresh world, goes through
// CYCLES open–edit–save cycles over a few documents that look like real notes
// (headings, lists, a table, code blocks, formulas): each cycle opens the next
// document the way a second launch does (the "open-path" event), types a few
// characters into the editor with WebDriver keys (with --x-keys: real X key
// presses, as a user types, which makes each cycle slower), saves with Ctrl+S
// and waits until the file on disk holds the edit and the document is clean
// again.
//
// Every SAMPLE_EVERY cycles, and once more after an idle wait at the end, it
// records for the program and all its descendants (WebKit's web and network
// processes) the PSS and the private dirty memory (heaps and other memory a
// process wrote itself; unlike PSS it does not move when other programs map
// the same libraries), the number of elements in the page, and how many editor
// elements of earlier cycles are still alive (watched through weak references:
// an editor instance kept after its document was replaced shows up here). The
// figure that matters is the growth from the end of the warm-up to the last
// cycle; the slope over the samples after the warm-up shows whether it climbs.

import { promises as fs } from 'node:fs';

import { readFileSync } from 'node:fs';

import { TestEnv, processName, processTree, sleep, waitFor, type App } from '../tests/e2e/support/harness';

const DOCUMENTS = 4;
const WARM_UP = 100;
const SAMPLE_EVERY = 50;
const IDLE_MS = 20000;

function note(n: number): string {
  const parts = [`# Note ${n}`, '', 'Edits: start', ''];
  for (let s = 1; s <= 12; s++) {
    parts.push(
      `## Section ${s}`,
      '',
      `Paragraph ${s} of note ${n} with *emphasis*, **strong text**, \`inline code\` and a [link](https://example.invalid/${s}).`,
      '',
      '- first point',
      '- second point with more words in it',
      '  - a nested point',
      '',
      '| Key | Value |',
      '| --- | --- |',
      `| a${s} | ${s * 7} |`,
      '',
      '```ts',
      `const value${s} = ${s} * 2;`,
      '```',
      '',
      `$$\nx_${s} = \\frac{${s}}{2}\n$$`,
      '',
    );
  }
  return parts.join('\n');
}

interface Sample {
  cycle: number;
  totalKiB: number;
  /** Private_Dirty of all processes: their own written memory (heaps, stacks), unmoved by what other processes share. */
  dirtyKiB: number;
  byName: Map<string, number>;
  /** Elements in the page, to tell a DOM that keeps growing from a heap that does. */
  elements: number;
  /**
   * Elements of the editors of earlier cycles (all but the last two) that are
   * still alive: the editor, its first code block and its first formula.
   */
  oldEditors: string;
  dirtyByName: Map<string, number>;
}

/** Pss and private dirty memory of one process from smaps_rollup, in KiB. */
function rollup(pid: number): { pss: number; dirty: number } {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { pss: field('Pss'), dirty: field('Private_Dirty') };
  } catch {
    return { pss: 0, dirty: 0 };
  }
}

async function sample(app: App, cycle: number): Promise<Sample> {
  const byName = new Map<string, number>();
  const dirtyByName = new Map<string, number>();
  let totalKiB = 0;
  let dirtyKiB = 0;
  for (const pid of processTree(app.pid)) {
    const { pss, dirty } = rollup(pid);
    const name = processName(pid);
    byName.set(name, (byName.get(name) ?? 0) + pss);
    dirtyByName.set(name, (dirtyByName.get(name) ?? 0) + dirty);
    totalKiB += pss;
    dirtyKiB += dirty;
  }
  const { elements, oldEditors } = await app.execute<{ elements: number; oldEditors: string }>(`
    const refs = (window.__editorRefs ?? []).slice(0, -2);
    const alive = (k) => refs.filter((r) => r[k] && r[k].deref() !== undefined).length;
    return {
      elements: document.getElementsByTagName('*').length,
      oldEditors: [0, 1, 2].map(alive).join(' ') + ' of ' + refs.length,
    };`);
  return { cycle, totalKiB, dirtyKiB, byName, dirtyByName, elements, oldEditors };
}

/** Least-squares slope of y over x. */
function slope(points: [number, number][]): number {
  const n = points.length;
  if (n < 2) return 0;
  const mx = points.reduce((a, [x]) => a + x, 0) / n;
  const my = points.reduce((a, [, y]) => a + y, 0) / n;
  const num = points.reduce((a, [x, y]) => a + (x - mx) * (y - my), 0);
  const den = points.reduce((a, [x]) => a + (x - mx) ** 2, 0);
  return den === 0 ? 0 : num / den;
}

async function cycle(app: App, files: string[], i: number, xKeys: boolean): Promise<void> {
  const file = files[i % files.length];
  await app.openThroughEvent(file, 20000, 10);
  await waitFor(
    'the editor',
    () => app.execute<boolean>(`return !!document.querySelector('#editor .ProseMirror p')`),
    20000,
    10,
  );
  const token = ` c${i}`;
  // To the end of the "Edits:" line, type the token, then Ctrl+S. The editor's
  // element is remembered weakly, to count later how many old ones live on.
  await app.execute(`
    const view = document.querySelector('#editor .ProseMirror');
    (window.__editorRefs ??= []).push(
      [view, view.querySelector('.cm-editor'), view.querySelector('.katex')].map((e) => e && new WeakRef(e)),
    );
    const line = [...view.querySelectorAll('p')].find((p) => p.textContent.startsWith('Edits:'));
    view.focus();
    const range = document.createRange();
    range.selectNodeContents(line);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
  if (xKeys) {
    await app.typeText(token);
    await app.keys('ctrl+s');
  } else {
    const editor = await waitFor(
      'the editor',
      async () => {
        const [el] = await app.session.findElements('#editor .ProseMirror');
        return el;
      },
      20000,
      10,
    );
    await app.session.sendKeys(editor, `${token}\uE009s\uE000`);
  }
  await waitFor(
    'the save',
    async () => (await fs.readFile(file, 'utf8')).includes(token) && !(await app.documentState()).dirty,
    20000,
    10,
  );
}

export async function main(argv: string[]): Promise<void> {
  const xKeys = argv.includes('--x-keys');
  const cycles = Number(argv.filter((a) => a !== '--x-keys')[0] ?? 1000);
  if (!Number.isInteger(cycles) || cycles <= WARM_UP) {
    throw new Error(`usage: bench/page-memory [CYCLES] [--x-keys]   (more than ${WARM_UP})`);
  }
  const env = await TestEnv.create();
  try {
    const files: string[] = [];
    for (let n = 1; n <= DOCUMENTS; n++) files.push(await env.file(`notes/note-${n}.md`, note(n)));
    const app = await env.launch({ args: [files[0]] });
    await waitFor('the first document', async () => (await app.documentState()).currentPath === files[0]);
    await sleep(500);
    const samples: Sample[] = [await sample(app, 0)];
    const started = Date.now();
    for (let i = 1; i <= cycles; i++) {
      await cycle(app, files, i, xKeys);
      if (i === WARM_UP || i % SAMPLE_EVERY === 0 || i === cycles) {
        await sleep(300);
        samples.push(await sample(app, i));
        const s = samples[samples.length - 1];
        process.stderr.write(
          `cycle ${i}: PSS ${(s.totalKiB / 1024).toFixed(1)} MiB, private dirty ${(s.dirtyKiB / 1024).toFixed(1)} MiB\n`,
        );
      }
    }
    const elapsed = (Date.now() - started) / 1000;
    // What an idle program gives back once the work stops.
    await sleep(IDLE_MS);
    const idle = await sample(app, cycles);
    if ((await app.exitStatus()) !== undefined) throw new Error('the program ended during the run');

    const mib = (kib: number) => (kib / 1024).toFixed(1);
    const names = [...new Set(samples.flatMap((s) => [...s.byName.keys()]))];
    const row = (label: string, s: Sample) =>
      [
        label.padStart(6),
        mib(s.totalKiB).padStart(7),
        mib(s.dirtyKiB).padStart(7),
        ...names.map((n) => `${mib(s.byName.get(n) ?? 0)} / ${mib(s.dirtyByName.get(n) ?? 0)}`.padStart(20)),
        String(s.elements).padStart(9),
        s.oldEditors.padStart(18),
      ].join(' ');
    console.log(
      `quiltpad memory over ${cycles} open–edit–save cycles (${DOCUMENTS} documents of ` +
        `${(note(1).length / 1024).toFixed(0)} KB), ${elapsed.toFixed(0)} s, ` +
        `${((elapsed * 1000) / cycles).toFixed(0)} ms a cycle`,
    );
    console.log(
      [
        'cycle'.padStart(6),
        'PSS'.padStart(7),
        'dirty'.padStart(7),
        ...names.map((n) => n.padStart(20)),
        'elements'.padStart(9),
        'old editor/code/tex'.padStart(18),
      ].join(' '),
    );
    for (const s of samples) console.log(row(String(s.cycle), s));
    console.log(`${row('idle', idle)}   (${IDLE_MS / 1000} s after the last cycle)`);
    console.log(
      '(MiB. dirty: Private_Dirty, the memory a process wrote itself, which other processes ' +
        'sharing libraries do not move; per process: PSS / dirty. ' +
        'Old editor/code/tex: editors of earlier cycles, their first code block and formula, still alive.)',
    );

    const warm = samples.find((s) => s.cycle === WARM_UP)!;
    const last = samples[samples.length - 1];
    const after = samples
      .filter((s) => s.cycle >= WARM_UP)
      .map((s) => [s.cycle, s.dirtyKiB] as [number, number]);
    const grew = (from: Sample, to: Sample, key: 'totalKiB' | 'dirtyKiB') => mib(to[key] - from[key]);
    console.log(
      `growth from cycle ${WARM_UP} to ${last.cycle}: dirty ${grew(warm, last, 'dirtyKiB')} MiB, ` +
        `PSS ${grew(warm, last, 'totalKiB')} MiB; after the idle wait: dirty ${grew(warm, idle, 'dirtyKiB')} MiB; ` +
        `dirty slope ${mib(slope(after) * 100)} MiB per 100 cycles; from the start: PSS ${grew(samples[0], last, 'totalKiB')} MiB`,
    );
    for (const n of names) {
      const d = (last.byName.get(n) ?? 0) - (warm.byName.get(n) ?? 0);
      const u = (last.dirtyByName.get(n) ?? 0) - (warm.dirtyByName.get(n) ?? 0);
      console.log(
        `  ${n}: dirty ${u >= 0 ? '+' : ''}${mib(u)} MiB, PSS ${d >= 0 ? '+' : ''}${mib(d)} MiB after the warm-up`,
      );
    }
  } finally {
    await env.dispose();
  }
}

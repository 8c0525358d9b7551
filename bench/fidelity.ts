// How faithfully the program keeps files (run through bench/fidelity).
//
// Every Markdown file under DIR is copied into a scratch folder and opened in
// the real program (the automation build, driven through WebKitWebDriver under
// its own Xvfb, window manager and session bus, with its own HOME). Several
// programs run side by side, each taking the next file from one queue, so one
// program serves many files. For each file:
//
// 1. open it the way a second launch does and wait 4 s: the file must keep its
//    bytes and its modification time, and the document must be clean;
// 2. put the caret at the end of a word in the middle of the middle top-level
//    paragraph and type one word with real X key presses;
// 3. wait for the autosave, then measure (fidelity_measure.ts) the lines
//    changed outside the edited block and whether pandoc's rendering changed
//    outside it.
//
// A program that fails on a file (a prompt, a hang, a crash) is replaced
// before the next file. With --report DIR the per-file results go to
// DIR/results.jsonl and the line diff of every file that changed outside the
// edited block to DIR/diffs/.
//
// With --nested the edit goes into a paragraph inside a list or quote (the
// middle one) in every file that has one, so that the lists' own markers,
// numbers and indentation are written back for a changed block.

import { execFile, spawn } from 'node:child_process';
import { promises as fs } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { TestEnv, sleep, waitFor, type App } from '../tests/e2e/support/harness';
import { measure, type Measurement } from './fidelity_measure';

const OPEN_WAIT_MS = 4000;
const WORD = 'zqwombat';
const TYPED = ` ${WORD}`;

interface Options {
  dir: string;
  jobs: number;
  report?: string;
  /** Edit a paragraph inside a list or quote instead of a top-level one. */
  nested: boolean;
}

interface FileResult {
  file: string;
  bytes: number;
  /** The open (or the wait after it) wrote the file. */
  writtenByOpen: boolean;
  /** The document counted as changed right after opening. */
  dirtyAfterOpen: boolean;
  /** Why the edit was not measured: nothing to edit, the save never came, an error. */
  skipped?: string;
  measurement?: Omit<Measurement, 'diff'>;
  seconds: number;
}

function usage(): never {
  throw new Error('usage: bench/fidelity DIR [--jobs=N] [--report=DIR] [--nested]');
}

function parseArgs(argv: string[]): Options {
  let dir: string | undefined;
  let jobs = Math.max(1, Math.min(6, Math.floor(os.cpus().length / 2)));
  let report: string | undefined;
  let nested = false;
  for (const a of argv) {
    if (a.startsWith('--jobs=')) jobs = Number(a.slice(7));
    else if (a === '--nested') nested = true;
    else if (a.startsWith('--report=')) report = path.resolve(a.slice(9));
    else if (!a.startsWith('--') && !dir) dir = path.resolve(a);
    else usage();
  }
  if (!dir || !Number.isInteger(jobs) || jobs < 1) usage();
  return { dir, jobs, report, nested };
}

async function markdownFiles(dir: string): Promise<string[]> {
  const out: string[] = [];
  for (const entry of await fs.readdir(dir, { withFileTypes: true, recursive: true })) {
    if (entry.isFile() && /\.(md|markdown)$/i.test(entry.name)) {
      out.push(path.join(entry.parentPath, entry.name));
    }
  }
  return out.sort();
}

async function fileState(file: string): Promise<{ bytes: Buffer; mtimeNs: bigint }> {
  const [bytes, stat] = await Promise.all([fs.readFile(file), fs.stat(file, { bigint: true })]);
  return { bytes, mtimeNs: stat.mtimeNs };
}

/** One program in its own world, with a window manager so that focus and keys go as for a user. */
class Worker {
  private env?: TestEnv;
  private app?: App;
  private scratchCount = 0;

  async ensure(): Promise<App> {
    if (this.app) return this.app;
    this.env = await TestEnv.create();
    spawn('openbox', ['--sm-disable'], { env: this.env.vars(), stdio: 'ignore' });
    await waitFor(
      'the window manager',
      async () => {
        const { stdout } = await promisify(execFile)('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
          env: this.env!.vars(),
        });
        return stdout.includes('window id');
      },
      60000,
    );
    this.app = await this.env.launch({ readyTimeoutMs: 60000 });
    return this.app;
  }

  async scratch(): Promise<string> {
    const dir = path.join(this.env!.work, String(++this.scratchCount));
    await fs.mkdir(dir, { recursive: true });
    return dir;
  }

  async replace(): Promise<void> {
    const env = this.env;
    this.env = undefined;
    this.app = undefined;
    await env?.dispose();
  }
}

interface Target {
  /** The paragraph lies inside a list or a quote: the file has no top-level one to edit. */
  nested: boolean;
  text: string;
}

/**
 * Puts the caret at the end of a word near the middle of the middle top-level
 * paragraph that has a plain word of its own (not inside a link, code or a
 * formula), and gives the editor the focus. Without such a paragraph it takes
 * the middle one inside lists and quotes; null when there is none at all.
 */
function placeCaret(app: App, onlyNested: boolean): Promise<Target | null> {
  return app.execute<Target | null>(
    `const [onlyNested] = arguments;
    const view = document.querySelector('#editor .ProseMirror');
    const wordEnds = (node) => [...node.data.matchAll(/[\\p{L}\\p{N}]{3,}/gu)].map((m) => m.index + m[0].length);
    const usable = (p) => [...p.childNodes].filter((n) => n.nodeType === 3 && wordEnds(n).length);
    let candidates = onlyNested ? [] : [...view.children].filter((e) => e.tagName === 'P' && usable(e).length);
    const nested = !candidates.length;
    if (nested) {
      candidates = [...view.querySelectorAll('li p, blockquote p')].filter(
        (p) => p.isContentEditable && !p.closest('table, .cm-editor') && usable(p).length,
      );
    }
    if (!candidates.length) return null;
    const p = candidates[Math.floor((candidates.length - 1) / 2)];
    const nodes = usable(p);
    const node = nodes[Math.floor((nodes.length - 1) / 2)];
    const ends = wordEnds(node);
    const end = ends[Math.floor((ends.length - 1) / 2)];
    window.__fidelityTarget = p;
    p.scrollIntoView({ block: 'center' });
    view.focus();
    const range = document.createRange();
    range.setStart(node, end);
    range.collapse(true);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return { nested, text: p.textContent };`,
    [onlyNested],
  );
}

async function runFile(worker: Worker, source: string, options: Options): Promise<FileResult> {
  const started = Date.now();
  const rel = path.relative(options.dir, source);
  const original = await fs.readFile(source);
  const result: FileResult = {
    file: rel,
    bytes: original.length,
    writtenByOpen: false,
    dirtyAfterOpen: false,
    seconds: 0,
  };
  const finish = (skipped?: string) => {
    if (skipped) result.skipped = skipped;
    result.seconds = (Date.now() - started) / 1000;
    return result;
  };
  const app = await worker.ensure();
  const scratch = await worker.scratch();
  const file = path.join(scratch, path.basename(source));
  await fs.writeFile(file, original);
  const before = await fileState(file);

  await app.openThroughEvent(file, 120000, 20);
  const opened = Date.now();
  await waitFor(
    'the editor',
    () => app.execute<boolean>(`return !!document.querySelector('#editor .ProseMirror')`),
    60000,
  );
  await sleep(Math.max(0, OPEN_WAIT_MS - (Date.now() - opened)));
  const afterOpen = await fileState(file);
  result.writtenByOpen = !afterOpen.bytes.equals(before.bytes) || afterOpen.mtimeNs !== before.mtimeNs;
  result.dirtyAfterOpen = (await app.documentState()).dirty;
  if (result.writtenByOpen || result.dirtyAfterOpen) {
    // The program may still save on its own; a fresh one takes the next file.
    await worker.replace();
    return finish(result.writtenByOpen ? 'written by opening' : 'dirty after opening');
  }

  const target = await placeCaret(app, options.nested);
  if (!target)
    return finish(options.nested ? 'no paragraph in a list or quote to edit' : 'no paragraph to edit');
  await sleep(100);
  await app.typeText(TYPED);
  const typed = await waitFor(
    'the typed word in the editor',
    () =>
      app.execute<boolean>(
        `const target = window.__fidelityTarget;
         const where = target && target.isConnected ? target : document.querySelector('#editor .ProseMirror');
         return where.textContent.includes(arguments[0]);`,
        [WORD],
      ),
    60000,
    250,
  ).catch(() => false);
  if (!typed) {
    await worker.replace();
    return finish('the typed word did not arrive');
  }
  const saved = await waitFor(
    'the autosave',
    async () => {
      const now = await fs.readFile(file);
      return now.includes(WORD) && !(await app.documentState()).dirty && now;
    },
    120000,
    50,
  ).catch(() => null);
  if (!saved) {
    await worker.replace();
    return finish('no autosave');
  }

  try {
    const m = await measure({
      scratch,
      original,
      saved,
      typed: TYPED,
      shownText: target.text,
      nested: target.nested,
    });
    const { diff, ...rest } = m;
    result.measurement = rest;
    if (options.report && (m.removedOutside || m.addedOutside || m.renderChangedOutside)) {
      const dest = path.join(options.report, 'diffs', rel.replaceAll(path.sep, '--') + '.diff');
      await fs.mkdir(path.dirname(dest), { recursive: true });
      await fs.writeFile(
        dest,
        `edited block: original lines ${m.originalBlock.first}-${m.originalBlock.last}, ` +
          `saved lines ${m.savedBlock.first}-${m.savedBlock.last} (found by ${m.blockMatch})\n${diff}`,
      );
    }
  } catch (e) {
    return finish(`measurement failed: ${(e as Error).message.split('\n')[0]}`);
  }
  await fs.rm(scratch, { recursive: true, force: true });
  return finish();
}

function line(r: FileResult): string {
  const open = r.writtenByOpen ? 'WRITTEN-BY-OPEN' : r.dirtyAfterOpen ? 'DIRTY-AFTER-OPEN' : 'open-ok';
  if (!r.measurement) return `${r.file}\t${open}\t${r.skipped ?? ''}`;
  const m = r.measurement;
  const outside = m.removedOutside + m.addedOutside;
  return [
    r.file,
    open,
    `outside ${outside} (-${m.removedOutside} +${m.addedOutside})`,
    `inside -${m.removedInside} +${m.addedInside}`,
    m.renderChangedOutside ? 'RENDER-CHANGED-OUTSIDE' : 'render-same-outside',
    m.renderChangedUndone ? 'render-changed-undone' : 'render-same-undone',
    m.blockMatch === 'text' ? '' : `block-by-${m.blockMatch}`,
  ].join('\t');
}

function percentile(sorted: number[], p: number): number {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : 0;
}

export async function main(argv: string[]): Promise<void> {
  const options = parseArgs(argv);
  const files = await markdownFiles(options.dir);
  if (!files.length) throw new Error(`no Markdown files under ${options.dir}`);
  if (options.report) await fs.mkdir(options.report, { recursive: true });
  const results: FileResult[] = [];
  const started = Date.now();
  let next = 0;
  const workers = Array.from({ length: Math.min(options.jobs, files.length) }, () => new Worker());
  await Promise.all(
    workers.map(async (worker) => {
      while (next < files.length) {
        const source = files[next++];
        let r: FileResult | undefined;
        // A failure of the machinery (a program that did not start, a lost
        // session) gets one more try with a fresh program.
        for (let attempt = 1; !r; attempt++) {
          try {
            r = await runFile(worker, source, options);
          } catch (e) {
            await worker.replace().catch(() => undefined);
            if (attempt < 2) continue;
            r = {
              file: path.relative(options.dir, source),
              bytes: (await fs.stat(source)).size,
              writtenByOpen: false,
              dirtyAfterOpen: false,
              skipped: `error: ${(e as Error).message.split('\n')[0]}`,
              seconds: 0,
            };
          }
        }
        results.push(r);
        console.log(line(r));
        if (options.report)
          await fs.appendFile(path.join(options.report, 'results.jsonl'), JSON.stringify(r) + '\n');
      }
      await worker.replace();
    }),
  );

  const measured = results.filter((r) => r.measurement);
  const outside = measured
    .map((r) => r.measurement!.removedOutside + r.measurement!.addedOutside)
    .sort((a, b) => a - b);
  const clean = outside.filter((n) => n === 0).length;
  const skipped = new Map<string, number>();
  for (const r of results) {
    if (r.skipped) {
      const why = r.skipped.startsWith('error') ? 'error' : r.skipped;
      skipped.set(why, (skipped.get(why) ?? 0) + 1);
    }
  }
  const pct = (n: number, d: number) => (d ? ((100 * n) / d).toFixed(1) : '-');
  console.log('');
  console.log(
    `fidelity over ${results.length} files in ${options.dir} (${((Date.now() - started) / 1000).toFixed(0)} s, ${options.jobs} programs)`,
  );
  console.log(`  files written by opening: ${results.filter((r) => r.writtenByOpen).length}`);
  console.log(
    `  files dirty after opening (not written): ${results.filter((r) => r.dirtyAfterOpen && !r.writtenByOpen).length}`,
  );
  console.log(`  files edited and measured: ${measured.length}`);
  console.log(
    `  files with no changed line outside the edited block: ${clean} of ${measured.length} (${pct(clean, measured.length)} %)`,
  );
  console.log(
    `  changed lines outside the edited block: median ${percentile(outside, 50)}, p90 ${percentile(outside, 90)}, worst ${outside.at(-1) ?? 0}`,
  );
  console.log(
    `  files with a rendering change outside the edited block: ${measured.filter((r) => r.measurement!.renderChangedOutside).length}`,
  );
  console.log(
    `  files whose edited block changed beyond the edited line: ${
      measured.filter((r) => r.measurement!.removedInside > 1 || r.measurement!.addedInside > 1).length
    }`,
  );
  console.log(
    `  files whose rendering changed anywhere once the edit is undone: ${measured.filter((r) => r.measurement!.renderChangedUndone).length}`,
  );
  for (const [why, n] of skipped) console.log(`  not measured, ${why}: ${n}`);
}

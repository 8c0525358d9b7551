// Quick-open benchmark of the automation build (run through bench/quick-open):
// the switcher over the listing benchmark's notes tree (20,000 notes in 1,100
// folders, with hidden and node_modules folders the listing skips), in the
// real program, with real X key presses.
//
//   open    Ctrl+Shift+P → the switcher's list painted with the whole folder
//           in it (the host's walk, the page's parse and the matcher's
//           preparation included);
//   typing  each letter of a few fuzzy queries, typed a key every 150 ms:
//           key → the list matched and redrawn (the page's work for the key),
//           and key → the frame that shows it painted;
//
// beside, in the same run, the same tree listed by find, fd and the host's own
// listing command started as a process. Every round is a fresh program.
//
//   bench/quick-open [--rounds=N] [--delay=MS]

import { execFile, spawn } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { TestEnv, waitFor, type App } from '../tests/e2e/support/harness';
import { typeWithX } from './page_probe';
import { loadLine, median, printTable, ratio, summary } from './stats';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.dirname(here);
const FRAME_MS = 1000 / 60;

/** Fuzzy queries a user would type for names in the tree, Latin letters (xdotool types them reliably). */
const QUERIES = ['meetnotes', 'qrtz', 'wklyplan'];

interface Options {
  rounds: number;
  delayMs: number;
}

function parseArgs(argv: string[]): Options {
  const o: Options = { rounds: 5, delayMs: 150 };
  for (const a of argv) {
    const [k, v] = a.replace(/^--/, '').split('=');
    if (k === 'rounds') o.rounds = Number(v);
    else if (k === 'delay') o.delayMs = Number(v);
    else throw new Error(`unknown option ${a}`);
  }
  return o;
}

/** The listing benchmark's tree (generated once under bench/out) and a note directly in its root. */
async function notesTree(): Promise<{ root: string; start: string }> {
  const { stdout } = await execFileP(
    'python3',
    [path.join(here, 'listing_tree.py'), path.join(here, 'out')],
    {
      maxBuffer: 1 << 20,
    },
  );
  const root = stdout.split('\n')[0];
  const names = (await fs.readdir(root)).filter((n) => n.endsWith('.md') && !n.startsWith('.')).sort();
  if (!names.length) throw new Error(`no note directly in ${root}`);
  return { root, start: path.join(root, names[0]) };
}

/** Starts openbox in the env (it ends with the env) and waits until it manages the screen. */
async function startWindowManager(env: TestEnv): Promise<void> {
  spawn('openbox', ['--sm-disable'], { env: env.vars(), stdio: 'ignore' });
  await waitFor('the window manager', async () => {
    const { stdout } = await execFileP('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: env.vars() });
    return stdout.includes('window id');
  });
}

/** Wall times (ms) of a command run `times` times, with the count of lines it printed the last time. */
async function timeCommand(argv: string[], times: number): Promise<{ ms: number[]; lines: number }> {
  const ms: number[] = [];
  let lines = 0;
  for (let i = 0; i < times; i++) {
    const start = performance.now();
    const { stdout } = await execFileP(argv[0], argv.slice(1), { maxBuffer: 1 << 28 });
    ms.push(performance.now() - start);
    lines = stdout.split('\n').filter((l) => l !== '').length;
  }
  return { ms, lines };
}

async function which(tool: string): Promise<boolean> {
  try {
    await execFileP('sh', ['-c', `command -v ${tool}`]);
    return true;
  } catch {
    return false;
  }
}

/** The page-side recorders: the shortcut's key, each key in the switcher's field, and the frames after them. */
const RECORDERS = `
  const q = (window.__qo = { open: null, keys: [] });
  let pendingOpen = null;
  let lastKey = null;
  const painted = (done) => requestAnimationFrame(() => {
    const frame = performance.now();
    const ch = new MessageChannel();
    ch.port1.onmessage = () => done(frame, performance.now());
    ch.port2.postMessage(0);
  });
  document.addEventListener('keydown', (e) => {
    if (e.code === 'KeyP' && e.ctrlKey && e.shiftKey) pendingOpen = { stamp: e.timeStamp };
    else if (e.target instanceof Element && e.target.matches('.quick-open-input')) lastKey = e.timeStamp;
  }, true);
  // Before the switcher's own listener (capture) and after it (bubble): the
  // list is matched and drawn in between.
  let before = null;
  document.addEventListener('input', () => { before = performance.now(); }, true);
  document.addEventListener('input', (e) => {
    if (!(e.target instanceof Element) || !e.target.matches('.quick-open-input') || lastKey === null) return;
    const last = (name) => performance.getEntriesByName(name).at(-1)?.duration;
    const sample = { stamp: lastKey, before, handled: performance.now(), rows: document.querySelectorAll('.quick-open-item').length, match: last('quick-open-match'), draw: last('quick-open-draw') };
    lastKey = null;
    q.keys.push(sample);
    painted((frame, done) => { sample.frame = frame; sample.painted = done; });
  });
  // The listing is in once the count line tells the size of the folder.
  new MutationObserver(() => {
    const status = document.querySelector('.quick-open-status');
    if (!pendingOpen || !status || !/ из /.test(status.textContent)) return;
    const open = pendingOpen;
    pendingOpen = null;
    open.listed = performance.now();
    const last = (name) => performance.getEntriesByName(name).at(-1)?.duration;
    open.listing = last('quick-open-listing');
    open.prepare = last('quick-open-prepare');
    open.total = Number(status.textContent.split(' из ')[1]);
    painted((frame, done) => { open.painted = done; q.open = open; });
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
`;

interface OpenSample {
  stamp: number;
  listing: number;
  prepare: number;
  listed: number;
  painted: number;
  total: number;
}
interface KeySample {
  stamp: number;
  before: number;
  match: number;
  draw: number;
  handled: number;
  frame?: number;
  painted?: number;
  rows: number;
}

async function oneRound(
  start: string,
  options: Options,
): Promise<{ opens: OpenSample[]; keys: KeySample[] }> {
  const env = await TestEnv.create();
  const opens: OpenSample[] = [];
  const keys: KeySample[] = [];
  try {
    await startWindowManager(env);
    const app: App = await env.launch({ args: [start] });
    await waitFor('the sidebar rooted at the tree', () =>
      app.execute<boolean>(`return !!document.querySelector('#sidebar-tree .tree-dir');`),
    );
    await app.execute(RECORDERS);
    for (const query of QUERIES) {
      await app.keys('ctrl+shift+p');
      const open = await waitFor(
        'the switcher listing the folder',
        () => app.execute<OpenSample | null>('return window.__qo.open;'),
        120000,
      );
      opens.push(open);
      await app.execute('window.__qo.open = null; window.__qo.keys = [];');
      await typeWithX(app, query, options.delayMs);
      const typed = await waitFor('every key painted', async () => {
        const seen = await app.execute<KeySample[]>('return window.__qo.keys;');
        return seen.length === query.length && seen.every((k) => k.painted !== undefined) ? seen : undefined;
      });
      keys.push(...typed);
      await app.keys('Escape');
      await waitFor('the switcher closed', () =>
        app.execute<boolean>(`return !document.querySelector('.quick-open');`),
      );
    }
  } finally {
    await env.dispose();
  }
  return { opens, keys };
}

export async function main(argv: string[]): Promise<void> {
  const options = parseArgs(argv);
  const { root, start } = await notesTree();
  const invoke = path.join(repo, process.env.QUILTPAD_BUILD ?? 'build', 'quiltpad-invoke');
  console.log(`tree: ${root}`);
  console.log(
    `rounds: ${options.rounds}, queries ${QUERIES.join(', ')}, a key every ${options.delayMs} ms; ${loadLine()}`,
  );

  const opens: OpenSample[] = [];
  const keys: KeySample[] = [];
  const references: [string, string[]][] = [
    ['find (hidden and node_modules pruned)', ['find', root, '(', '-name', '.*', '-o', '-name', 'node_modules', ')', '-prune', '-o', '-type', 'f', '-print']], // prettier-ignore
  ];
  if (await which('fdfind')) references.push(['fdfind --type f (no ignore files)', ['fdfind', '--no-ignore', '-E', 'node_modules', '--type', 'f', '.', root]]); // prettier-ignore
  if (await which('rg'))
    references.push(['rg --files', ['rg', '--files', '--no-ignore', '-g', '!node_modules', root]]);
  try {
    await fs.access(invoke);
    references.push(['list_dir_filtered all (quiltpad-invoke)', [invoke, 'list_dir_filtered', JSON.stringify({ root, query: '', all: true })]]); // prettier-ignore
  } catch {
    console.log(`(no ${invoke}: the host's listing is not timed as a process)`);
  }
  const referenceTimes = new Map<string, number[]>();
  const referenceLines = new Map<string, number>();

  for (let round = 0; round < options.rounds; round++) {
    // The references take their turn in every round, so both meet the same machine.
    for (const [label, argv] of references) {
      const { ms, lines } = await timeCommand(argv, 3);
      referenceTimes.set(label, [...(referenceTimes.get(label) ?? []), ...ms]);
      referenceLines.set(label, lines);
    }
    const r = await oneRound(start, options);
    opens.push(...r.opens);
    keys.push(...r.keys);
  }

  const total = opens[0]?.total ?? NaN;
  const openMs = opens.map((o) => o.painted - o.stamp);
  const listingMs = opens.map((o) => o.listing);
  const prepareMs = opens.map((o) => o.prepare);
  const handled = keys.map((k) => k.handled - k.stamp);
  const work = keys.map((k) => k.handled - k.before);
  const match = keys.map((k) => k.match);
  const draw = keys.map((k) => k.draw);
  const painted = keys.map((k) => (k.painted ?? NaN) - k.stamp);
  const withinFrame = handled.filter((ms) => ms <= FRAME_MS).length;
  const workWithinFrame = work.filter((ms) => ms <= FRAME_MS).length;
  const baseline = median(referenceTimes.get(references[0][0]) ?? []);

  console.log(`\nfiles offered by the switcher: ${total}`);
  printTable([
    ['measurement', 'median [min … max] ms', 'samples', '÷ find'],
    ['open: Ctrl+Shift+P → whole folder listed and painted', summary(openMs, 1), String(openMs.length), ratio(median(openMs), baseline)], // prettier-ignore
    ['  of which the listing: asked → arrived in the page', summary(listingMs, 1), String(listingMs.length), ratio(median(listingMs), baseline)], // prettier-ignore
    ['  of which preparing the matcher', summary(prepareMs, 1), String(prepareMs.length), ''],
    ['typing: the page matching and redrawing the list', summary(work, 1), String(work.length), ''],
    ['  of which matching the names', summary(match, 1), String(match.length), ''],
    ['  of which drawing the rows', summary(draw, 1), String(draw.length), ''],
    ['typing: key → list matched and redrawn', summary(handled, 1), String(handled.length), ''],
    ['typing: key → its frame painted', summary(painted, 1), String(painted.length), ''],
    ...references.map(([label]) => {
      const ms = referenceTimes.get(label) ?? [];
      return [
        `${label}: ${referenceLines.get(label)} lines`,
        summary(ms, 1),
        String(ms.length),
        ratio(median(ms), baseline),
      ];
    }),
  ]);
  console.log(`\nwithin a frame (${FRAME_MS.toFixed(1)} ms), of ${handled.length} keys:`);
  console.log(`  the page's matching and redrawing: ${workWithinFrame}; key → list redrawn: ${withinFrame}`);
}

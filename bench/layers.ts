// How many boxes of a document get a render layer of their own, and why
// (run through bench/layers): the program started with each benchmark
// document, the elements of the whole page counted once the editor is ready.
// A box is counted when it is positioned, clips its overflow (svg roots
// included), or is transformed, filtered, translucent or marked to change.
// With --shots=DIR it also writes screenshots of the same places of the
// document in both themes, to compare the look before and after a change.

import { promises as fs } from 'node:fs';
import path from 'node:path';

import { TestEnv, programBinary, sleep, type App } from '../tests/e2e/support/harness';
import { benchDocuments } from './documents';
import { waitInPage } from './page_probe';
import { printTable } from './stats';

const READY = 'return !!(window.__quiltpadTest && window.__quiltpadTest.ready);';

interface Counts {
  elements: number;
  positioned: number;
  clipping: number;
  svgClipping: number;
  effects: number;
  /** The most frequent reasons, "what: why" → how many. */
  top: [string, number][];
}

// Runs in the page: each element's computed style, grouped by the element's
// tag and first class and by what makes it a layer.
const COUNT = `
  const root = document.querySelector('.ProseMirror') || document.body;
  const out = { elements: 0, positioned: 0, clipping: 0, svgClipping: 0, effects: 0, top: {} };
  const add = (el, why) => {
    const cls = typeof el.className === 'string' && el.className ? '.' + el.className.split(/\\s+/)[0] : '';
    const what = el.tagName.toLowerCase() + cls;
    const k = what + ': ' + why;
    out.top[k] = (out.top[k] || 0) + 1;
  };
  for (const el of root.querySelectorAll('*')) {
    out.elements++;
    const cs = getComputedStyle(el);
    if (cs.position !== 'static') { out.positioned++; add(el, cs.position); }
    if (cs.overflowX !== 'visible' || cs.overflowY !== 'visible') {
      if (el.tagName.toLowerCase() === 'svg') out.svgClipping++;
      else out.clipping++;
      add(el, 'overflow ' + cs.overflowX + '/' + cs.overflowY);
    }
    const fx = [];
    if (cs.transform !== 'none') fx.push('transform');
    if (cs.filter !== 'none') fx.push('filter');
    if (cs.willChange !== 'auto') fx.push('will-change');
    if (Number(cs.opacity) < 1) fx.push('opacity');
    if (fx.length) { out.effects++; add(el, fx.join('+')); }
  }
  out.top = Object.entries(out.top).sort((a, b) => b[1] - a[1]).slice(0, 14);
  return out;
`;

// The places shown in the screenshots: the start, then the first of each kind of block.
const PLACES: [string, string][] = [
  ['top', ''],
  ['list', '.ProseMirror li'],
  ['tasks', '.ProseMirror li[data-item-type="task"]'],
  ['table', '.ProseMirror table'],
  ['math', '.ProseMirror .katex-display, .ProseMirror [data-type="math_block"]'],
  ['code', '.ProseMirror .milkdown-code-block, .ProseMirror pre'],
];

async function screenshot(app: App, file: string): Promise<void> {
  const s = app.session;
  const r = await fetch(`${s.baseUrl}/session/${s.id}/screenshot`);
  const v = (await r.json()) as { value: string };
  await fs.writeFile(file, Buffer.from(v.value, 'base64'));
}

async function shots(app: App, dir: string, label: string): Promise<void> {
  await fs.mkdir(dir, { recursive: true });
  for (const theme of ['light', 'dark']) {
    await app.session.execute('document.documentElement.dataset.theme = arguments[0];', [theme]);
    for (const [name, css] of PLACES) {
      const found = await app.session.execute<boolean>(
        `const css = arguments[0];
         const ed = document.querySelector('#editor');
         if (!css) { if (ed) ed.scrollTop = 0; return true; }
         const el = document.querySelector(css);
         if (!el) return false;
         el.scrollIntoView({ block: 'center' });
         return true;`,
        [css],
      );
      if (!found) continue;
      await sleep(400);
      await screenshot(app, path.join(dir, `${label}-${theme}-${name}.png`));
    }
  }
}

export async function main(args: string[]): Promise<void> {
  let labels = ['2k', '1m'];
  let shotDir: string | null = null;
  for (const a of args) {
    const [k, v] = a.replace(/^--/, '').split('=');
    if (k === 'docs' && v) labels = v.split(',');
    else if (k === 'shots' && v) shotDir = path.resolve(v);
    else throw new Error(`unknown option ${a}\nusage: bench/layers [--docs=2k,1m] [--shots=DIR]`);
  }
  const docs = await benchDocuments(labels);
  const rows: string[][] = [];
  for (const label of labels) {
    const doc = docs.get(label)!;
    const env = await TestEnv.create();
    try {
      const app = await env.launch({ binary: programBinary, args: [doc.path], noWait: true });
      await app.session.setTimeouts({ script: 600000, pageLoad: 600000, implicit: 0 });
      await waitInPage(app, READY, 600000);
      await sleep(2000);
      const c = await app.session.execute<Counts>(COUNT);
      rows.push([label, ...[c.elements, c.positioned, c.clipping, c.svgClipping, c.effects].map(String)]);
      console.log(`\n${label}: the most frequent`);
      for (const [k, n] of c.top) console.log(`  ${String(n).padStart(6)}  ${k}`);
      if (shotDir) await shots(app, shotDir, label);
    } finally {
      await env.dispose();
    }
  }
  console.log('');
  printTable([
    ['document', 'elements', 'positioned', 'clipping', 'svg clipping', 'transform/filter/opacity'],
    ...rows,
  ]);
}

// The blocks a long document repeats by the thousand (list items, task items,
// table cells, formulas, code blocks, pictures) are laid out in the flow of
// the document, with no box of their own for the renderer to keep: none is
// positioned or clips its content. Where something is drawn over a block (the
// overlay of selected cells) the block anchors it only while it is selected,
// so the overlay covers that cell and nothing else.

import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';

const execFileP = promisify(execFile);

const NOTE = [
  '# Blocks',
  '',
  '- one',
  '- two',
  '  - two and a half',
  '- three',
  '',
  '- [x] done',
  '- [ ] to do',
  '',
  '1. first',
  '2. second',
  '',
  '| a | b | c |',
  '| - | - | - |',
  '| 1 | 2 | 3 |',
  '| 4 | 5 | 6 |',
  '',
  'Euler wrote $e^{i\\pi} + 1 = 0$ and $\\sqrt{x^2 + 1}$ in a line.',
  '',
  '$$',
  '\\sum_{k=0}^{n} \\binom{n}{k} = 2^n',
  '$$',
  '',
  '```js',
  'const answer = 42;',
  '```',
  '',
  '> quoted',
  '',
  'The end.',
  '',
].join('\n');

/** The cell at row `r` (the header row is 0) and column `c`. */
const cellCss = (r: number, c: number) =>
  `.milkdown-table-block tbody.content-dom > tr:nth-child(${r + 1}) > :nth-child(${c + 1})`;

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

describe('repeated blocks', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    const note = await env.file('blocks.md', NOTE);
    app = await env.launch({ args: [note] });
    await waitFor('the typeset formulas and the code editor', () =>
      app.execute<boolean>(
        `return document.querySelectorAll('.ProseMirror .katex').length >= 3 && !!document.querySelector('.ProseMirror .cm-editor');`,
      ),
    );
    await app.focus();
  }, 60000);

  afterAll(async () => {
    await env?.dispose();
  });

  /** For each element `css` matches in the editor: how it is positioned and how it clips. */
  function styles(css: string): Promise<{ position: string; overflow: string }[]> {
    return app.execute(
      `return [...document.querySelectorAll(arguments[0])].map((el) => {
         const s = getComputedStyle(el);
         return { position: s.position, overflow: s.overflowX + '/' + s.overflowY };
       });`,
      [css],
    );
  }

  it.each([
    ['list items', '.ProseMirror li', 8],
    ['table cells', '.ProseMirror td', 6],
    ['header cells', '.ProseMirror th', 3],
    ['formulas', '.ProseMirror .katex', 3],
    ['formulas’ bodies', '.ProseMirror .katex-base', 3],
    ['columns of stacked rows in formulas', '.ProseMirror .katex .vlist', 3],
    ['code blocks', '.ProseMirror .milkdown-code-block', 1],
    ['pictures outside formulas', '.ProseMirror svg:not(.katex svg)', 1],
    ['tables', '.ProseMirror table', 1],
  ])('leaves %s in the flow, unclipped', async (_what, css, atLeast) => {
    const found = await styles(css);
    expect(found.length).toBeGreaterThanOrEqual(atLeast);
    const positioned = found.filter((s) => s.position !== 'static');
    expect(positioned).toEqual([]);
    expect(found.filter((s) => s.overflow !== 'visible/visible')).toEqual([]);
  });

  /** A digest of what the window shows in the box of the element `css` (window coordinates). */
  async function digestOf(css: string): Promise<string> {
    const box = await app.execute<Box>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { x: r.left + 2, y: r.top + 2, width: r.width - 4, height: r.height - 4 };`,
      [css],
    );
    const script = path.join(import.meta.dirname, 'support', 'window_digest.py');
    const numbers = [box.x, box.y, box.width, box.height].map((n) => String(Math.round(n)));
    const { stdout } = await execFileP('python3', [script, await app.windowId(), ...numbers], {
      env: app.env.vars(),
    });
    return stdout.trim();
  }

  async function xdotool(...args: string[]): Promise<void> {
    await execFileP('xdotool', args, { env: app.env.vars() });
  }

  async function middleOf(css: string): Promise<[string, string]> {
    const [x, y] = await app.execute<[number, number]>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
      [css],
    );
    return [String(x), String(y)];
  }

  it('draws the overlay of selected cells over those cells alone', async () => {
    await app.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });`, [
      cellCss(0, 0),
    ]);
    await sleep(300);
    const quiet = [cellCss(0, 2), cellCss(2, 2)];
    const picked = [cellCss(1, 0), cellCss(2, 1)];
    const before = await Promise.all([...quiet, ...picked].map(digestOf));

    const win = await app.windowId();
    // Shift with the arrows past the end of a cell's text selects whole cells.
    await xdotool('mousemove', '--window', win, ...(await middleOf(picked[0]!)));
    await xdotool('click', '1');
    await sleep(100);
    await xdotool('key', 'End', 'shift+Right', 'shift+Down');
    await waitFor('four selected cells', () =>
      app.execute<boolean>(`return document.querySelectorAll('.ProseMirror .selectedCell').length === 4;`),
    ).catch(async (e: Error) => {
      const now = await app.execute<string[]>(
        `return [...document.querySelectorAll('.ProseMirror .selectedCell')].map((c) => c.textContent);`,
      );
      throw new Error(`${e.message}; selected: ${JSON.stringify(now)}`);
    });
    await sleep(300);
    const after = await Promise.all([...quiet, ...picked].map(digestOf));
    // The cells outside the selection look as they did; the selected ones do not.
    expect(after.slice(0, quiet.length)).toEqual(before.slice(0, quiet.length));
    for (let i = quiet.length; i < after.length; i++) expect(after[i]).not.toBe(before[i]);

    // Once the selection is gone, so is the cells' anchor.
    await xdotool('mousemove', '--window', win, ...(await middleOf(quiet[0]!)));
    await xdotool('click', '1');
    await waitFor('no selected cells', () =>
      app.execute<boolean>(`return document.querySelectorAll('.ProseMirror .selectedCell').length === 0;`),
    );
    expect((await styles('.ProseMirror td')).filter((s) => s.position !== 'static')).toEqual([]);
  });
});

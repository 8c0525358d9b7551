// Tables in the running program, worked with the real pointer and keyboard
// through X: the handles that come over a column and beside a row when the
// pointer is over a cell, their buttons (align, delete), the lines at the
// edges that add a column or row, a dragged column, and moving between cells
// with the keyboard.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';

const execFileP = promisify(execFile);

const TABLE = '| a | b | c |\n| - | - | - |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n';
const NOTE = `# Tables\n\nSome text before.\n\n${TABLE}\nSome text after.\n`;

async function xdotool(app: App, ...args: string[]): Promise<void> {
  await execFileP('xdotool', args, { env: app.env.vars() });
}

/** A point of the element `css` (the n-th match) relative to the window: its middle, or `dx`/`dy` from its left/top. */
async function pointIn(app: App, css: string, n = 0, dx?: number, dy?: number): Promise<[number, number]> {
  return waitFor(`${css} #${n} on screen`, () =>
    app.execute<[number, number] | null>(
      `const [css, n, dx, dy] = arguments;
       const el = document.querySelectorAll(css)[n];
       if (!el || el.getClientRects().length === 0) return null;
       const r = el.getBoundingClientRect();
       return [Math.round(r.left + (dx ?? r.width / 2)), Math.round(r.top + (dy ?? r.height / 2))];`,
      [css, n, dx ?? null, dy ?? null],
    ),
  );
}

async function moveTo(app: App, [x, y]: [number, number]): Promise<void> {
  await xdotool(app, 'mousemove', '--window', await app.windowId(), String(x), String(y));
}

async function clickAt(app: App, point: [number, number]): Promise<void> {
  await moveTo(app, point);
  await xdotool(app, 'click', '1');
}

/** The cell at row `r` (the header row is 0) and column `c`. */
const cellCss = (r: number, c: number) =>
  `.milkdown-table-block tbody.content-dom > tr:nth-child(${r + 1}) > :nth-child(${c + 1})`;

/** Waits until the control with this role shows (its own flag and a box on screen). */
function waitShown(app: App, css: string): Promise<unknown> {
  return waitFor(`${css} shown`, () =>
    app.execute<boolean>(
      `const el = document.querySelector(arguments[0]);
       return !!el && el.dataset.show === 'true' && getComputedStyle(el).opacity !== '0' && el.getBoundingClientRect().width > 0;`,
      [css],
    ),
  );
}

/** Hovers a cell (moving onto it from beside it, as a pointer does) and waits for its handles. */
async function hoverCell(app: App, r: number, c: number): Promise<void> {
  const [x, y] = await pointIn(app, cellCss(r, c));
  await moveTo(app, [x - 5, y]);
  await sleep(50);
  await moveTo(app, [x, y]);
  await waitShown(app, '[data-role="col-drag-handle"]');
  await waitShown(app, '[data-role="row-drag-handle"]');
  // The handles glide to their place.
  await sleep(300);
}

async function markdownHas(app: App, text: string): Promise<void> {
  await waitFor(`the text to hold ${JSON.stringify(text)}`, async () =>
    (await app.markdown()).includes(text),
  ).catch(async (e: Error) => {
    throw new Error(`${e.message}; it is ${JSON.stringify(await app.markdown())}`);
  });
}

describe('tables', () => {
  let env: TestEnv;
  let app: App;

  beforeEach(async () => {
    env = await TestEnv.create();
    const note = await env.file('tables.md', NOTE);
    app = await env.launch({ args: [note] });
    await waitFor('the table', () =>
      app.execute<boolean>(`return !!document.querySelector(arguments[0]);`, [cellCss(2, 2)]),
    );
    await app.focus();
  }, 60000);

  afterEach(async () => {
    await env?.dispose();
  });

  it('has no controls until the pointer comes over it', async () => {
    expect(
      await app.execute<number>(`return document.querySelectorAll('.milkdown-table-block .handle').length;`),
    ).toBe(0);
    await hoverCell(app, 1, 1);
    expect(
      await app.execute<string[]>(
        `return [...document.querySelectorAll('.milkdown-table-block .handle')].map((h) => h.dataset.role);`,
      ),
    ).toEqual(['col-drag-handle', 'row-drag-handle', 'x-line-drag-handle', 'y-line-drag-handle']);
  });

  it('aligns and deletes a column, deletes a row, through the handles’ buttons', async () => {
    await hoverCell(app, 1, 1);
    await clickAt(app, await pointIn(app, '[data-role="col-drag-handle"]'));
    await waitShown(app, '[data-role="col-drag-handle"] .button-group');
    // Align centre is the second button of the column's group.
    await clickAt(app, await pointIn(app, '[data-role="col-drag-handle"] .button-group button', 1));
    await markdownHas(app, '| a | b | c |\n| - | :-: | - |');

    await hoverCell(app, 2, 2);
    await clickAt(app, await pointIn(app, '[data-role="col-drag-handle"]'));
    await waitShown(app, '[data-role="col-drag-handle"] .button-group');
    await clickAt(app, await pointIn(app, '[data-role="col-drag-handle"] .button-group button', 3));
    await markdownHas(app, '| a | b  |\n| - | :-: |\n| 1 | 2  |\n| 4 | 5  |\n');

    await hoverCell(app, 1, 0);
    await clickAt(app, await pointIn(app, '[data-role="row-drag-handle"]'));
    await waitShown(app, '[data-role="row-drag-handle"] .button-group');
    await clickAt(app, await pointIn(app, '[data-role="row-drag-handle"] .button-group button', 0));
    await markdownHas(app, '| a | b  |\n| - | :-: |\n| 4 | 5  |\n');
    expect(await app.markdown()).toBe(
      `# Tables\n\nSome text before.\n\n| a | b  |\n| - | :-: |\n| 4 | 5  |\n\nSome text after.\n`,
    );
  });

  it('adds a column and a row at the line between cells', async () => {
    await hoverCell(app, 1, 0);
    // Just inside the right edge of the cell: the line between the first two columns.
    const box = await app.execute<{ w: number; h: number }>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { w: r.width, h: r.height };`,
      [cellCss(1, 0)],
    );
    await moveTo(app, await pointIn(app, cellCss(1, 0), 0, box.w - 3, box.h / 2));
    await waitShown(app, '[data-role="y-line-drag-handle"]');
    await sleep(300);
    await clickAt(app, await pointIn(app, '[data-role="y-line-drag-handle"] .add-button'));
    await waitFor('a fourth column', async () => (await app.markdown()).includes('| a |    | b | c |'));

    await hoverCell(app, 1, 1);
    await moveTo(app, await pointIn(app, cellCss(1, 1), 0, box.w / 2, box.h - 3));
    await waitShown(app, '[data-role="x-line-drag-handle"]');
    await sleep(300);
    await clickAt(app, await pointIn(app, '[data-role="x-line-drag-handle"] .add-button'));
    await waitFor('a fourth row', async () =>
      (await app.markdown()).includes('| 1 |    | 2 | 3 |\n|   |    |   |   |\n| 4 |    | 5 | 6 |'),
    );
  });

  it('moves a column dragged by its handle', async () => {
    await hoverCell(app, 1, 0);
    const from = await pointIn(app, '[data-role="col-drag-handle"]');
    const to = await pointIn(app, cellCss(1, 2));
    await moveTo(app, from);
    await sleep(100);
    await xdotool(app, 'mousedown', '1');
    // A drag starts once the pointer has moved a little with the button held.
    for (let i = 1; i <= 20; i++) {
      await moveTo(app, [from[0] + ((to[0] - from[0]) * i) / 20, from[1] + ((to[1] - from[1]) * i) / 20]);
      await sleep(60);
    }
    await sleep(200);
    await xdotool(app, 'mouseup', '1');
    await markdownHas(app, '| b | c | a |\n| - | - | - |\n| 2 | 3 | 1 |\n| 5 | 6 | 4 |\n');
  });

  it('moves to the next cell with Tab, taking its text, and leaves the table with Enter', async () => {
    await clickAt(app, await pointIn(app, `${cellCss(1, 0)} p`));
    await sleep(100);
    await app.keys('End', 'Tab');
    await app.typeText('x');
    await markdownHas(app, '| 1 | x | 3 |');
    await app.keys('Tab', 'Tab');
    await app.typeText('y');
    await markdownHas(app, '| y | 5 | 6 |');
    await app.keys('Return');
    await app.typeText('below');
    await markdownHas(app, '| y | 5 | 6 |\n\nbelow\n\nSome text after.\n');
  });

  it('moves back a cell with Shift+Tab, from one row to the one above', async () => {
    await clickAt(app, await pointIn(app, `${cellCss(2, 1)} p`));
    await sleep(100);
    await app.keys('shift+Tab');
    await app.typeText('v');
    await markdownHas(app, '| v | 5 | 6 |');
    await app.keys('shift+Tab');
    await app.typeText('w');
    await markdownHas(app, ' | w |\n| v | 5 | 6 |');
  });
});

import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EditorView } from '../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
import { startEditor } from './editor_instance';

type DocumentEditor = import('../../../page/document/editor').DocumentEditor;
let editor: DocumentEditor;
let root: HTMLElement;
let view: EditorView;

const TABLE = '| a | b | c |\n| - | - | - |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n';
const settle = (ms = 30) => new Promise((resolve) => setTimeout(resolve, ms));
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));

const block = () => root.querySelector<HTMLElement>('.milkdown-table-block')!;
const rows = () => [...block().querySelectorAll<HTMLElement>('table.children > tbody > tr')];
const cell = (row: number, col: number) => rows()[row]!.children[col] as HTMLElement;
const control = (role: string) => block().querySelector<HTMLElement>(`[data-role="${role}"]`);
const shown = (el: HTMLElement | null) => el?.dataset.show === 'true';

/** Lays the table out as a grid of 100 × 30 boxes from (0, 0) and points the editor's hit test at the cells. */
function layOut(): void {
  rows().forEach((row, r) => {
    row.getBoundingClientRect = () => new DOMRect(0, r * 30, 100 * row.children.length, 30);
    [...row.children].forEach((c, i) => {
      (c as HTMLElement).getBoundingClientRect = () => new DOMRect(i * 100, r * 30, 100, 30);
    });
  });
  const body = block().querySelector('tbody.content-dom')!;
  Object.defineProperty(body, 'offsetParent', { configurable: true, get: () => block() });
  vi.spyOn(view, 'posAtCoords').mockImplementation(({ left, top }) => {
    const target = rows()[Math.floor(top / 30)]?.children[Math.floor(left / 100)];
    if (!target) return null;
    const pos = view.posAtDOM(target.firstChild!, 0);
    return { pos, inside: pos, affinity: 1 as const };
  });
}

/** The pointer moved to (x, y) over the cell there. */
async function moveTo(x: number, y: number): Promise<void> {
  const target = cell(Math.floor(y / 30), Math.floor(x / 100));
  target.dispatchEvent(new MouseEvent('pointermove', { bubbles: true, clientX: x, clientY: y }));
  await settle();
}

function press(el: HTMLElement, type = 'pointerdown', x = 0, y = 0): Event {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y });
  el.dispatchEvent(event);
  return event;
}

function buttonOf(role: string, index: number): HTMLElement {
  return control(role)!.querySelectorAll<HTMLElement>('.button-group button')[index]!;
}

beforeEach(async () => {
  vi.resetModules();
  document.body.replaceChildren();
  root = document.createElement('div');
  root.id = 'editor';
  document.body.append(root);
  editor = await startEditor(root, () => undefined);
});

async function load(markdown: string): Promise<void> {
  await editor.load(markdown);
  view = editor.view!;
  layOut();
}

describe('tables', () => {
  it('are the table and its wrapper alone until the pointer comes, with no listeners on the window', async () => {
    const added = vi.spyOn(window, 'addEventListener');
    await load(`${TABLE}\n${TABLE}`);
    const blocks = [...root.querySelectorAll<HTMLElement>('.milkdown-table-block')];
    expect(blocks).toHaveLength(2);
    for (const b of blocks) {
      expect((b as unknown as Record<string, unknown>).__vue_app__).toBeUndefined();
      const body = b.querySelector('.content-dom')!;
      const outside = [...b.querySelectorAll('*')].filter((el) => !body.contains(el) || el === body);
      expect(outside.map((el) => el.tagName.toLowerCase())).toEqual(['div', 'div', 'table', 'tbody']);
      expect(
        b.querySelector(':scope > div > .table-wrapper > table.children > tbody[data-content-dom="true"]'),
      ).toBe(body);
      // A row is its cells and their paragraphs, nothing else.
      for (const row of b.querySelectorAll('tbody > tr')) {
        expect(row.querySelectorAll('*')).toHaveLength(6);
      }
    }
    const windowEvents = added.mock.calls.map(([type]) => type);
    expect(windowEvents).not.toContain('dragover');
    expect(windowEvents).not.toContain('drop');
    expect(editor.fullMarkdown()).toBe(`${TABLE}\n${TABLE}`);
  });

  it('get their handles over the column and beside the row of the cell under the pointer, built once', async () => {
    await load(TABLE);
    await moveTo(150, 45);
    expect(shown(control('col-drag-handle'))).toBe(true);
    expect(shown(control('row-drag-handle'))).toBe(true);
    expect(shown(control('x-line-drag-handle'))).toBe(false);
    expect(shown(control('y-line-drag-handle'))).toBe(false);
    const count = block().querySelectorAll('*').length;
    await moveTo(250, 75);
    expect(block().querySelectorAll('*')).toHaveLength(count);
    // The icons are the kit's, drawn in its icon elements.
    expect(control('col-drag-handle')!.querySelector(':scope > .milkdown-icon svg')).not.toBeNull();
    // Near an edge the line between the cells shows instead.
    await moveTo(197, 45);
    expect(shown(control('y-line-drag-handle'))).toBe(true);
    expect(shown(control('col-drag-handle'))).toBe(false);
    // Leaving the table hides them a moment later.
    block().firstElementChild!.dispatchEvent(new MouseEvent('pointerleave'));
    await settle(250);
    expect(
      ['col-drag-handle', 'row-drag-handle', 'y-line-drag-handle'].map((r) => shown(control(r))),
    ).toEqual([false, false, false]);
  });

  it.each([
    {
      what: 'aligns a column in the middle',
      at: [150, 45],
      steps: [
        ['col-drag-handle', 'click'],
        ['col-drag-handle', 1],
      ],
      markdown: '| a | b | c |\n| - | :-: | - |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n',
    },
    {
      what: 'aligns a column to the right',
      at: [250, 75],
      steps: [
        ['col-drag-handle', 'click'],
        ['col-drag-handle', 2],
      ],
      markdown: '| a | b | c |\n| - | - | -: |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n',
    },
    {
      what: 'deletes a column',
      at: [50, 45],
      steps: [
        ['col-drag-handle', 'click'],
        ['col-drag-handle', 3],
      ],
      markdown: '| b | c |\n| - | - |\n| 2 | 3 |\n| 5 | 6 |\n',
    },
    {
      what: 'deletes a row',
      at: [150, 45],
      steps: [
        ['row-drag-handle', 'click'],
        ['row-drag-handle', 0],
      ],
      markdown: '| a | b | c |\n| - | - | - |\n| 4 | 5 | 6 |\n',
    },
    {
      what: 'adds a column at the edge between two',
      at: [197, 45],
      steps: [['y-line-drag-handle', 'add']],
      markdown: '| a | b |    | c |\n| - | - | :- | - |\n| 1 | 2 |    | 3 |\n| 4 | 5 |    | 6 |\n',
    },
    {
      what: 'adds a column after the last',
      at: [297, 75],
      steps: [['y-line-drag-handle', 'add']],
      markdown: '| a | b | c |    |\n| - | - | - | :- |\n| 1 | 2 | 3 |    |\n| 4 | 5 | 6 |    |\n',
    },
    {
      what: 'adds a row at the edge between two',
      at: [50, 58],
      steps: [['x-line-drag-handle', 'add']],
      markdown: '| a | b | c |\n| - | - | - |\n| 1 | 2 | 3 |\n|   |   |   |\n| 4 | 5 | 6 |\n',
    },
    {
      what: 'adds a row after the last',
      at: [50, 88],
      steps: [['x-line-drag-handle', 'add']],
      markdown: '| a | b | c |\n| - | - | - |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n|   |   |   |\n',
    },
  ] as const)('$what', async ({ at, steps, markdown }) => {
    await load(TABLE);
    await moveTo(at[0], at[1]);
    for (const [role, action] of steps) {
      if (action === 'click') {
        control(role)!.click();
        expect(shown(control(role)!.querySelector('.button-group'))).toBe(true);
      } else if (action === 'add') {
        expect(shown(control(role))).toBe(true);
        control(role)!.querySelector<HTMLElement>('.add-button')!.click();
      } else {
        expect(press(buttonOf(role, action)).defaultPrevented).toBe(true);
      }
      await settle(0);
    }
    expect(editor.fullMarkdown()).toBe(markdown);
  });

  it('show no line above the header row and no buttons for the header row alone', async () => {
    await load(TABLE);
    await moveTo(150, 2);
    expect(shown(control('x-line-drag-handle'))).toBe(false);
    await moveTo(150, 15);
    control('row-drag-handle')!.click();
    expect(shown(control('row-drag-handle')!.querySelector('.button-group'))).toBe(false);
    expect(editor.fullMarkdown()).toBe(TABLE);
  });

  it.each([
    { what: 'a column to the right', handle: 'col-drag-handle', at: [50, 45], to: [250, 45], axis: 'x' },
    { what: 'a row down', handle: 'row-drag-handle', at: [50, 45], to: [50, 75], axis: 'y' },
  ] as const)('move $what when its handle is dragged and dropped', async ({ handle, at, to }) => {
    await load(TABLE);
    await moveTo(at[0], at[1]);
    const removed = vi.spyOn(window, 'removeEventListener');
    // The press that starts the drag is the handle's, not the start of a selection.
    expect(press(control(handle)!, 'mousedown', at[0], at[1] - 20).defaultPrevented).toBe(false);
    control(handle)!.dispatchEvent(
      new MouseEvent('dragstart', { bubbles: true, clientX: at[0], clientY: at[1] }),
    );
    await frame();
    expect(shown(block().querySelector('.drag-preview'))).toBe(true);
    window.dispatchEvent(new MouseEvent('dragover', { clientX: to[0], clientY: to[1] }));
    window.dispatchEvent(new MouseEvent('drop'));
    window.dispatchEvent(new MouseEvent('dragend'));
    expect(shown(block().querySelector('.drag-preview'))).toBe(false);
    expect(removed.mock.calls.map(([type]) => type)).toEqual(
      expect.arrayContaining(['dragover', 'drop', 'dragend']),
    );
    expect(editor.fullMarkdown()).toBe(
      handle === 'col-drag-handle'
        ? '| b | c | a |\n| - | - | - |\n| 2 | 3 | 1 |\n| 5 | 6 | 4 |\n'
        : '| a | b | c |\n| - | - | - |\n| 4 | 5 | 6 |\n| 1 | 2 | 3 |\n',
    );
  });

  it('select a cell’s text on a press in it, but leave a press in the caret’s own cell to the editor', async () => {
    await load(TABLE);
    const inCell = view.posAtDOM(cell(1, 1).firstChild!, 0);
    press(cell(1, 1).firstElementChild as HTMLElement, 'mousedown', 150, 45);
    await frame();
    expect(view.state.selection.toJSON()).toEqual({ type: 'node', anchor: inCell - 1 });
    const { TextSelection } = await import('../../../page/node_modules/@milkdown/kit/lib/prose/state.js');
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, inCell)));
    press(cell(1, 1).firstElementChild as HTMLElement, 'mousedown', 150, 45);
    await frame();
    // The press is the editor's own again: no selection of the cell's text follows it.
    expect(view.state.selection.toJSON().type).not.toBe('node');
  });

  it('let a press in a cell go when the document changed before its selection was made', async () => {
    await load(TABLE);
    press(cell(2, 2).firstElementChild as HTMLElement, 'mousedown', 250, 75);
    view.dispatch(view.state.tr.insertText('!', view.posAtDOM(cell(0, 0).firstElementChild!, 0)));
    await frame();
    expect(view.state.selection.toJSON().type).not.toBe('node');
    expect(editor.fullMarkdown()).toBe(TABLE.replace('| a |', '| !a |'));
  });
});

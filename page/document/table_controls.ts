// The controls of one table, in the theme's structure and classes: the
// handles over a column and beside a row (each with its group of buttons),
// the lines between cells with their add buttons, and the picture of a row
// or column being dragged. A table gets them the first time the pointer
// moves over it; until then it is the table and its wrapper alone.

import type { RenderType } from '@milkdown/kit/component/table-block';
import DOMPurify from 'dompurify';

/** The markup of a control's picture, as the kit's table configuration gives it. */
export type RenderButton = (type: RenderType) => string;

export interface TableControls {
  colHandle: HTMLDivElement;
  rowHandle: HTMLDivElement;
  /** The line between two columns, with its button that adds one there. */
  yLine: HTMLDivElement;
  /** The line between two rows, with its button that adds one there. */
  xLine: HTMLDivElement;
  preview: HTMLDivElement;
  previewBody: HTMLTableSectionElement;
  /** The buttons, by what they do. */
  buttons: Record<
    'alignLeft' | 'alignCenter' | 'alignRight' | 'deleteCol' | 'deleteRow' | 'addRow' | 'addCol',
    HTMLButtonElement
  >;
}

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attrs: Record<string, string>,
  ...children: Node[]
): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, value);
  el.append(...children);
  return el;
}

function icon(markup: string): HTMLSpanElement {
  const span = element('span', { class: 'milkdown-icon' });
  if (markup) span.innerHTML = DOMPurify.sanitize(markup.trim());
  return span;
}

function button(render: RenderButton, type: RenderType, extra: Record<string, string> = {}) {
  return element('button', { type: 'button', ...extra }, icon(render(type)));
}

function handle(role: string, render: RenderType, group: HTMLDivElement, renderButton: RenderButton) {
  return element(
    'div',
    {
      'data-show': 'false',
      contenteditable: 'false',
      draggable: 'true',
      'data-role': role,
      class: 'handle cell-handle',
    },
    icon(renderButton(render)),
    group,
  );
}

function line(role: string, add: HTMLButtonElement): HTMLDivElement {
  return element(
    'div',
    {
      'data-show': 'false',
      contenteditable: 'false',
      'data-display-type': 'tool',
      'data-role': role,
      class: 'handle line-handle',
    },
    add,
  );
}

/**
 * Builds the controls into a table's elements: the handles before `wrapper`
 * inside `frame`, the lines and the drag picture before `table` inside `wrapper`.
 */
export function buildTableControls(
  frame: HTMLElement,
  wrapper: HTMLElement,
  table: HTMLElement,
  render: RenderButton,
): TableControls {
  const buttons: TableControls['buttons'] = {
    alignLeft: button(render, 'align_col_left'),
    alignCenter: button(render, 'align_col_center'),
    alignRight: button(render, 'align_col_right'),
    deleteCol: button(render, 'delete_col'),
    deleteRow: button(render, 'delete_row'),
    addRow: button(render, 'add_row', { class: 'add-button' }),
    addCol: button(render, 'add_col', { class: 'add-button' }),
  };
  const group = (...members: HTMLButtonElement[]) =>
    element('div', { 'data-show': 'false', class: 'button-group' }, ...members);
  const colHandle = handle(
    'col-drag-handle',
    'col_drag_handle',
    group(buttons.alignLeft, buttons.alignCenter, buttons.alignRight, buttons.deleteCol),
    render,
  );
  const rowHandle = handle('row-drag-handle', 'row_drag_handle', group(buttons.deleteRow), render);
  const previewBody = element('tbody', {});
  const preview = element(
    'div',
    { 'data-show': 'false', class: 'drag-preview', 'data-direction': 'vertical' },
    element('table', {}, previewBody),
  );
  const xLine = line('x-line-drag-handle', buttons.addRow);
  const yLine = line('y-line-drag-handle', buttons.addCol);
  frame.insertBefore(colHandle, wrapper);
  frame.insertBefore(rowHandle, wrapper);
  wrapper.insertBefore(preview, table);
  wrapper.insertBefore(xLine, table);
  wrapper.insertBefore(yLine, table);
  return { colHandle, rowHandle, yLine, xLine, preview, previewBody, buttons };
}

/** The group of buttons of a handle. */
export function buttonGroup(handleElement: HTMLElement): HTMLElement | null {
  return handleElement.querySelector<HTMLElement>('.button-group');
}

/** The row and the cell at `[row, col]` of a table, and the header cell of that column. */
export function cellElements(
  table: HTMLElement,
  [rowIndex, colIndex]: [number, number],
): { row: HTMLElement; col: HTMLElement; headerCol: HTMLElement } | null {
  const rows = table.querySelectorAll<HTMLElement>(':scope > tbody > tr');
  const row = rows[rowIndex];
  const first = rows[0];
  const headerCol = first?.children[colIndex] as HTMLElement | undefined;
  const col = row?.children[colIndex] as HTMLElement | undefined;
  if (!row || !headerCol || !col) return null;
  return { row, col, headerCol };
}

/** Shows a copy of row `index` (axis y) or column `index` (axis x) as the dragged picture. */
export function showDragPreview(
  controls: TableControls,
  table: HTMLElement,
  axis: 'x' | 'y',
  index: number,
): void {
  const { preview, previewBody } = controls;
  previewBody.replaceChildren();
  const body = table.querySelector(':scope > tbody');
  if (!body) return;
  const { width: tableWidth, height: tableHeight } = body.getBoundingClientRect();
  const rows = [...table.querySelectorAll<HTMLElement>(':scope > tbody > tr')];
  if (axis === 'y') {
    const row = rows[index];
    if (!row) return;
    previewBody.append(row.cloneNode(true));
    Object.assign(preview.style, {
      width: `${tableWidth}px`,
      height: `${row.getBoundingClientRect().height}px`,
    });
  } else {
    let width: number | undefined;
    for (const row of rows) {
      const col = row.children[index];
      if (!col) continue;
      width ??= col.getBoundingClientRect().width;
      const copy = row.cloneNode(false);
      copy.appendChild(col.cloneNode(true));
      previewBody.append(copy);
    }
    Object.assign(preview.style, { width: `${width}px`, height: `${tableHeight}px` });
  }
  preview.dataset.show = 'true';
}

/** The element among `elements` that the pointer is over along `axis`, counting the ends as the first and last. */
export function elementAlong(
  elements: Element[],
  pointer: number,
  axis: 'x' | 'y',
): [Element, number] | undefined {
  const last = elements.length - 1;
  const index = elements.findIndex((el, i) => {
    const rect = el.getBoundingClientRect();
    const start = axis === 'x' ? rect.left : rect.top;
    const end = axis === 'x' ? rect.right : rect.bottom;
    if (start <= pointer && pointer <= end) return true;
    if (i === last && pointer > end) return true;
    return i === 0 && pointer < start;
  });
  const found = elements[index];
  return found ? [found, index] : undefined;
}

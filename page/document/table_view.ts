// Tables drawn with plain elements. The kit draws every table as an
// application of its own component framework, with its handles, buttons and
// lines built at once and three listeners on the window per table; on a note
// with a hundred tables that costs half a second and thousands of elements
// when the document is opened. This view builds the table and its wrapper in
// the theme's structure, and the controls (table_controls.ts) the first time
// the pointer moves over the table. They do what the kit's do: a handle over
// the column and one beside the row of the cell under the pointer, a press on
// one selects the column or row and shows its buttons (align the column,
// delete the column or row), the line at a cell's edge adds a column or row
// there, and dragging a handle moves the column or row.

import type { Editor } from '@milkdown/kit/core';
import { commandsCtx } from '@milkdown/kit/core';
import { tableBlockConfig } from '@milkdown/kit/component/table-block';
import type { Ctx } from '@milkdown/kit/ctx';
import {
  addColAfterCommand,
  addColBeforeCommand,
  addRowAfterCommand,
  addRowBeforeCommand,
  deleteSelectedCellsCommand,
  moveColCommand,
  moveRowCommand,
  selectColCommand,
  selectRowCommand,
  setAlignCommand,
  tableSchema,
} from '@milkdown/kit/preset/gfm';
import { findParent } from '@milkdown/kit/prose';
import type { Node } from '@milkdown/kit/prose/model';
import { NodeSelection, TextSelection } from '@milkdown/kit/prose/state';
import { CellSelection } from '@milkdown/kit/prose/tables';
import type { EditorView, NodeView, ViewMutationRecord } from '@milkdown/kit/prose/view';
import { $view } from '@milkdown/kit/utils';
import { computePosition, offset } from '@floating-ui/dom';
import { throttle } from 'lodash-es';
import {
  buildTableControls,
  buttonGroup,
  cellElements,
  elementAlong,
  showDragPreview,
  type RenderButton,
  type TableControls,
} from './table_controls';

/** A cell's place: row index (the header row is 0) and column index. */
export type CellIndex = [row: number, col: number];

const CELL_TYPES = ['table_cell', 'table_header'];
const ROW_TYPES = ['table_row', 'table_header_row'];
/** What a dragged handle carries. */
const HANDLE_DRAG_TYPE = 'application/x-quiltpad-table-handle';
/** How close to a cell's edge the pointer is for the line between cells to show. */
const EDGE = 8;

const isCell = (node: Node) => CELL_TYPES.includes(node.type.name);

function indexIn(parent: Node, child: Node): number {
  for (let i = 0; i < parent.childCount; i++) if (parent.child(i) === child) return i;
  return -1;
}

/** The cell under the pointer, as row and column index in its table. */
export function cellAt(view: EditorView, x: number, y: number): CellIndex | null {
  try {
    const pos = view.posAtCoords({ left: x, top: y })?.inside;
    if (pos == null || pos < 0) return null;
    const $pos = view.state.doc.resolve(pos);
    const node = view.state.doc.nodeAt(pos);
    if (!node) return null;
    const cell = isCell(node) ? node : findParent(isCell)($pos)?.node;
    const row = findParent((n) => ROW_TYPES.includes(n.type.name))($pos)?.node;
    const table = findParent((n) => n.type.name === 'table')($pos)?.node;
    if (!cell || !row || !table) return null;
    return [indexIn(table, row), indexIn(row, cell)];
  } catch {
    return null;
  }
}

interface Drag {
  type: 'row' | 'col';
  startX: number;
  startY: number;
  startIndex: number;
  endIndex: number;
}

class TableView implements NodeView {
  readonly dom: HTMLDivElement;
  readonly contentDOM: HTMLTableSectionElement;
  readonly #frame: HTMLDivElement;
  readonly #wrapper: HTMLDivElement;
  readonly #table: HTMLTableElement;
  #controls: TableControls | null = null;
  #node: Node;
  /** The cell whose handles show, and the edge whose line shows ([-1, -1]: none). */
  #hover: CellIndex = [0, 0];
  #edge: CellIndex = [-1, -1];
  #drag: Drag | null = null;
  #timers = new Set<ReturnType<typeof setTimeout>>();
  readonly #move = throttle((event: PointerEvent) => this.#pointerMove(event), 20);
  readonly #dragOver = throttle((event: DragEvent) => this.#dragMove(event), 20);

  constructor(
    readonly ctx: Ctx,
    node: Node,
    readonly view: EditorView,
    readonly getPos: () => number | undefined,
  ) {
    this.#node = node;
    this.dom = document.createElement('div');
    this.dom.className = 'milkdown-table-block';
    this.#frame = document.createElement('div');
    this.#wrapper = document.createElement('div');
    this.#wrapper.className = 'table-wrapper';
    this.#table = document.createElement('table');
    this.#table.className = 'children';
    this.contentDOM = document.createElement('tbody');
    this.contentDOM.setAttribute('data-content-dom', 'true');
    this.contentDOM.classList.add('content-dom');
    this.#table.append(this.contentDOM);
    this.#wrapper.append(this.#table);
    this.#frame.append(this.#wrapper);
    this.dom.append(this.#frame);

    for (const type of ['dragstart', 'dragover', 'dragleave']) {
      this.#frame.addEventListener(type, (event) => event.preventDefault());
    }
    this.#frame.addEventListener('pointermove', (event) => this.#move(event));
    this.#frame.addEventListener('pointerleave', () => this.#pointerLeave());
  }

  get #commands() {
    return this.ctx.get(commandsCtx);
  }

  /** The position just inside the table, which the kit's table commands take. */
  get #inside(): number {
    return (this.getPos() ?? 0) + 1;
  }

  #later(run: () => void, ms: number): void {
    const timer = setTimeout(() => {
      this.#timers.delete(timer);
      run();
    }, ms);
    this.#timers.add(timer);
  }

  #ensureControls(): TableControls {
    if (this.#controls) return this.#controls;
    const render: RenderButton = (type) => this.ctx.get(tableBlockConfig.key).renderButton(type);
    const controls = buildTableControls(this.#frame, this.#wrapper, this.#table, render);
    const { colHandle, rowHandle, xLine, yLine, buttons } = controls;
    const stop = (event: Event) => event.stopPropagation();
    for (const el of [colHandle, rowHandle]) {
      el.addEventListener('pointerdown', stop);
      el.addEventListener('pointermove', stop);
      buttonGroup(el)?.addEventListener('pointermove', stop);
    }
    for (const el of [xLine, yLine]) el.addEventListener('pointermove', stop);
    colHandle.addEventListener('click', () => this.#selectCol());
    rowHandle.addEventListener('click', () => this.#selectRow());
    colHandle.addEventListener('dragstart', (event) => this.#dragStart(event, 'col'));
    rowHandle.addEventListener('dragstart', (event) => this.#dragStart(event, 'row'));
    const onPress = (el: HTMLElement, run: () => void) =>
      el.addEventListener('pointerdown', (event) => {
        if (!this.view.editable) return;
        event.preventDefault();
        event.stopPropagation();
        run();
        requestAnimationFrame(() => this.view.focus());
      });
    onPress(buttons.alignLeft, () => this.#commands.call(setAlignCommand.key, 'left'));
    onPress(buttons.alignCenter, () => this.#commands.call(setAlignCommand.key, 'center'));
    onPress(buttons.alignRight, () => this.#commands.call(setAlignCommand.key, 'right'));
    for (const del of [buttons.deleteCol, buttons.deleteRow]) {
      onPress(del, () => this.#commands.call(deleteSelectedCellsCommand.key));
    }
    buttons.addRow.addEventListener('click', () => this.#addRow());
    buttons.addCol.addEventListener('click', () => this.#addCol());
    this.#controls = controls;
    return controls;
  }

  #rows(): HTMLElement[] {
    return [...this.#table.querySelectorAll<HTMLElement>(':scope > tbody > tr')];
  }

  #pointerMove(event: PointerEvent): void {
    if (!this.view.editable || !this.dom.isConnected) return;
    const index = cellAt(this.view, event.clientX, event.clientY);
    if (!index) return;
    const cells = cellElements(this.#table, index);
    if (!cells) return;
    const { colHandle, rowHandle, xLine, yLine } = this.#ensureControls();
    const [rowIndex, colIndex] = index;
    const box = cells.col.getBoundingClientRect();
    const nearLeft = Math.abs(event.clientX - box.left) < EDGE;
    const nearRight = Math.abs(box.right - event.clientX) < EDGE;
    const nearTop = Math.abs(event.clientY - box.top) < EDGE;
    const nearBottom = Math.abs(box.bottom - event.clientY) < EDGE;
    for (const el of [rowHandle, colHandle]) {
      const group = buttonGroup(el);
      if (group) group.dataset.show = 'false';
    }

    if (nearLeft || nearRight || nearTop || nearBottom) {
      const table = this.#table.getBoundingClientRect();
      rowHandle.dataset.show = 'false';
      colHandle.dataset.show = 'false';
      xLine.dataset.displayType = 'tool';
      yLine.dataset.displayType = 'tool';
      const lineWidth = yLine.getBoundingClientRect().width;
      const lineHeight = xLine.getBoundingClientRect().height;
      if (nearLeft || nearRight) {
        this.#edge[1] = nearLeft ? colIndex : colIndex + 1;
        computePosition(cells.col, yLine, {
          placement: nearLeft ? 'left' : 'right',
          middleware: [offset(nearLeft ? -lineWidth : 0)],
        })
          .then(({ x }) => {
            yLine.dataset.show = 'true';
            Object.assign(yLine.style, { height: `${table.height}px`, left: `${x}px` });
          })
          .catch(console.error);
      } else {
        yLine.dataset.show = 'false';
      }
      // The header row gets no row above it.
      if (rowIndex !== 0 && (nearTop || nearBottom)) {
        this.#edge[0] = nearTop ? rowIndex : rowIndex + 1;
        computePosition(cells.row, xLine, {
          placement: nearTop ? 'top' : 'bottom',
          middleware: [offset(nearTop ? -lineHeight : 0)],
        })
          .then(({ y }) => {
            xLine.dataset.show = 'true';
            Object.assign(xLine.style, { width: `${table.width}px`, top: `${y}px` });
          })
          .catch(console.error);
      } else {
        xLine.dataset.show = 'false';
      }
      return;
    }

    this.#edge = [-1, -1];
    yLine.dataset.show = 'false';
    xLine.dataset.show = 'false';
    this.#placeRowHandle(index);
    this.#placeColHandle(index);
  }

  #pointerLeave(): void {
    this.#later(() => {
      const controls = this.#controls;
      if (!controls) return;
      for (const el of [controls.rowHandle, controls.colHandle, controls.yLine, controls.xLine]) {
        el.dataset.show = 'false';
      }
    }, 200);
  }

  #placeColHandle(index: CellIndex): void {
    const { colHandle } = this.#ensureControls();
    this.#hover = index;
    const cells = cellElements(this.#table, index);
    if (!cells) return;
    colHandle.dataset.show = 'true';
    computePosition(cells.headerCol, colHandle, { placement: 'top' })
      .then(({ x, y }) => Object.assign(colHandle.style, { left: `${x}px`, top: `${y}px` }))
      .catch(console.error);
  }

  #placeRowHandle(index: CellIndex): void {
    const { rowHandle } = this.#ensureControls();
    this.#hover = index;
    const cells = cellElements(this.#table, index);
    if (!cells) return;
    rowHandle.dataset.show = 'true';
    computePosition(cells.row, rowHandle, { placement: 'left' })
      .then(({ x, y }) => Object.assign(rowHandle.style, { left: `${x}px`, top: `${y}px` }))
      .catch(console.error);
  }

  #toggleGroup(handleElement: HTMLElement): void {
    const group = buttonGroup(handleElement);
    if (group) group.dataset.show = group.dataset.show === 'true' ? 'false' : 'true';
  }

  #selectCol(): void {
    const [, colIndex] = this.#hover;
    this.#commands.call(selectColCommand.key, { pos: this.#inside, index: colIndex });
    this.#toggleGroup(this.#ensureControls().colHandle);
  }

  #selectRow(): void {
    const [rowIndex] = this.#hover;
    this.#commands.call(selectRowCommand.key, { pos: this.#inside, index: rowIndex });
    // The header row cannot be deleted on its own.
    if (rowIndex > 0) this.#toggleGroup(this.#ensureControls().rowHandle);
  }

  #addRow(): void {
    const [rowIndex] = this.#edge;
    if (rowIndex < 0 || !this.view.editable) return;
    const pos = this.#inside;
    if (this.#rows().length === rowIndex) {
      this.#commands.call(selectRowCommand.key, { pos, index: rowIndex - 1 });
      this.#commands.call(addRowAfterCommand.key);
    } else {
      this.#commands.call(selectRowCommand.key, { pos, index: rowIndex });
      this.#commands.call(addRowBeforeCommand.key);
    }
    this.#commands.call(selectRowCommand.key, { pos, index: rowIndex });
    this.#ensureControls().xLine.dataset.show = 'false';
  }

  #addCol(): void {
    const [, colIndex] = this.#edge;
    if (colIndex < 0 || !this.view.editable) return;
    const pos = this.#inside;
    if ((this.#rows()[0]?.children.length ?? 0) === colIndex) {
      this.#commands.call(selectColCommand.key, { pos, index: colIndex - 1 });
      this.#commands.call(addColAfterCommand.key);
    } else {
      this.#commands.call(selectColCommand.key, { pos, index: colIndex });
      this.#commands.call(addColBeforeCommand.key);
    }
    this.#commands.call(selectColCommand.key, { pos, index: colIndex });
  }

  // ---- dragging a row or a column by its handle ----

  readonly #onWindowDragOver = (event: DragEvent) => this.#dragOver(event);
  readonly #onWindowDrop = (event: DragEvent) => {
    // The drop is the handle's: nothing of it goes into the text.
    event.preventDefault();
    this.#drop();
  };
  readonly #onWindowDragEnd = () => this.#dragEnd();

  #listenToDrag(on: boolean): void {
    if (on) {
      window.addEventListener('dragover', this.#onWindowDragOver);
      window.addEventListener('drop', this.#onWindowDrop);
      window.addEventListener('dragend', this.#onWindowDragEnd);
    } else {
      window.removeEventListener('dragover', this.#onWindowDragOver);
      window.removeEventListener('drop', this.#onWindowDrop);
      window.removeEventListener('dragend', this.#onWindowDragEnd);
    }
  }

  #dragStart(event: DragEvent, type: 'row' | 'col'): void {
    if (!this.view.editable) return;
    event.stopPropagation();
    if (event.dataTransfer) {
      event.dataTransfer.effectAllowed = 'move';
      // The web view ends a drag that carries nothing at once. A type of its
      // own keeps the drag going without giving anything a drop could insert.
      event.dataTransfer.setData(HANDLE_DRAG_TYPE, '');
    }
    const controls = this.#ensureControls();
    this.#listenToDrag(true);
    const { clientX, clientY } = event;
    // The picture is made a frame later: a change of the page right at the
    // start of a drag can end the drag at once.
    requestAnimationFrame(() => {
      const [rowIndex, colIndex] = this.#hover;
      const index = type === 'row' ? rowIndex : colIndex;
      controls.xLine.dataset.displayType = type === 'row' ? 'indicator' : 'none';
      controls.yLine.dataset.displayType = type === 'col' ? 'indicator' : 'none';
      const other = type === 'row' ? controls.colHandle : controls.rowHandle;
      other.dataset.show = 'false';
      buttonGroup(type === 'row' ? controls.rowHandle : controls.colHandle)?.setAttribute(
        'data-show',
        'false',
      );
      this.#drag = { type, startX: clientX, startY: clientY, startIndex: index, endIndex: index };
      controls.preview.dataset.direction = type === 'row' ? 'vertical' : 'horizontal';
      showDragPreview(controls, this.#table, type === 'row' ? 'y' : 'x', index);
    });
  }

  #dragMove(event: DragEvent): void {
    const controls = this.#controls;
    const drag = this.#drag;
    if (!controls || !drag || controls.preview.dataset.show === 'false') return;
    const cells = cellElements(this.#table, this.#hover);
    const body = this.contentDOM;
    const holder = body.offsetParent as HTMLElement | null;
    if (!cells || !holder) return;
    const { preview, xLine, yLine } = controls;
    const top = holder.offsetTop;
    const left = holder.offsetLeft;
    const bodyBox = body.getBoundingClientRect();
    const tableBox = this.#table.getBoundingClientRect();
    if (drag.type === 'col') {
      const width = cells.col.getBoundingClientRect().width;
      const gap = left - bodyBox.left;
      const wanted = event.clientX + gap - width / 2;
      const min = bodyBox.left + gap - 20;
      const max = bodyBox.left + bodyBox.width + gap - width + 20;
      preview.style.top = `${top}px`;
      preview.style.left = `${Math.min(Math.max(wanted, min), max)}px`;
      const over = elementAlong([...(this.#rows()[0]?.children ?? [])], event.clientX, 'x');
      if (!over) return;
      const toLeft = drag.startX >= event.clientX;
      drag.endIndex = over[1];
      computePosition(over[0], yLine, {
        placement: toLeft ? 'left' : 'right',
        middleware: [offset(toLeft ? -yLine.getBoundingClientRect().width : 0)],
      })
        .then(({ x }) => {
          yLine.dataset.show = 'true';
          Object.assign(yLine.style, { height: `${tableBox.height}px`, left: `${x}px`, top: `${top}px` });
        })
        .catch(console.error);
    } else {
      const height = cells.row.getBoundingClientRect().height;
      const gap = top - bodyBox.top;
      const wanted = event.clientY + gap - height / 2;
      const min = bodyBox.top + gap - 20;
      const max = bodyBox.top + bodyBox.height + gap - height + 20;
      preview.style.top = `${Math.min(Math.max(wanted, min), max)}px`;
      preview.style.left = `${left}px`;
      const over = elementAlong(this.#rows(), event.clientY, 'y');
      if (!over) return;
      const up = drag.startY >= event.clientY;
      drag.endIndex = over[1];
      computePosition(over[0], xLine, {
        placement: up ? 'top' : 'bottom',
        middleware: [offset(up ? -xLine.getBoundingClientRect().height : 0)],
      })
        .then(({ y }) => {
          xLine.dataset.show = 'true';
          Object.assign(xLine.style, { width: `${tableBox.width}px`, top: `${y}px` });
        })
        .catch(console.error);
    }
  }

  #drop(): void {
    const controls = this.#controls;
    const drag = this.#drag;
    if (!controls || !drag || controls.preview.dataset.show === 'false') return;
    controls.yLine.dataset.show = 'false';
    controls.xLine.dataset.show = 'false';
    if (drag.startIndex === drag.endIndex) return;
    const payload = { from: drag.startIndex, to: drag.endIndex, pos: this.#inside };
    if (drag.type === 'col') {
      this.#commands.call(selectColCommand.key, { pos: payload.pos, index: drag.startIndex });
      this.#commands.call(moveColCommand.key, payload);
      this.#placeColHandle([0, drag.endIndex]);
    } else {
      this.#commands.call(selectRowCommand.key, { pos: payload.pos, index: drag.startIndex });
      this.#commands.call(moveRowCommand.key, payload);
      this.#placeRowHandle([drag.endIndex, 0]);
    }
    requestAnimationFrame(() => this.view.focus());
  }

  #dragEnd(): void {
    this.#listenToDrag(false);
    this.#dragOver.cancel();
    this.#drag = null;
    const controls = this.#controls;
    if (!controls) return;
    controls.previewBody.replaceChildren();
    controls.preview.dataset.show = 'false';
  }

  // ---- the node view ----

  update(node: Node): boolean {
    if (node.type !== this.#node.type) return false;
    this.#node = node;
    return true;
  }

  /** A press in a cell selects the cell's content, unless the caret is in that cell already. */
  #pressCell(event: PointerEvent): boolean {
    const view = this.view;
    if (!view.editable) return false;
    const { state, dispatch } = view;
    const pos = view.posAtCoords({ left: event.clientX, top: event.clientY });
    if (!pos) return false;
    const cell = findParent(isCell)(state.doc.resolve(pos.inside));
    if (!cell) return false;
    if (state.selection instanceof TextSelection) {
      const current = findParent(isCell)(state.selection.$from);
      if (current?.node === cell.node) return false;
    }
    const selection = NodeSelection.create(state.doc, cell.from + 1);
    if (state.selection.eq(selection)) return false;
    // A change that came in between leaves the press behind: its selection
    // would belong to a document that is gone.
    const select = () => {
      if (view.isDestroyed || view.state.doc !== state.doc) return;
      dispatch(view.state.tr.setSelection(selection).scrollIntoView());
    };
    if (state.selection instanceof CellSelection) this.#later(select, 20);
    else requestAnimationFrame(select);
    return true;
  }

  stopEvent(event: Event): boolean {
    if (event.type === 'drop' || event.type.startsWith('drag')) return true;
    if (event.type === 'mousedown' || event.type === 'pointerdown') {
      const target = event.target;
      if (target instanceof Element && target.closest('button')) return true;
      // A press on a handle is the start of a click or a drag of the handle:
      // the editor would take it as the start of a selection and cancel the drag.
      if (target instanceof Element && target.closest('.handle') && !this.contentDOM.contains(target))
        return true;
      if (target instanceof HTMLElement && (target.closest('th') || target.closest('td'))) {
        return this.#pressCell(event as PointerEvent);
      }
    }
    return false;
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    if (mutation.type === 'selection') return false;
    if (mutation.target === this.contentDOM && mutation.type === 'attributes') return true;
    return !this.contentDOM.contains(mutation.target);
  }

  destroy(): void {
    this.#move.cancel();
    this.#listenToDrag(false);
    this.#dragOver.cancel();
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers.clear();
    this.dom.remove();
  }
}

/** One table's view. */
export function tableView(
  ctx: Ctx,
  node: Node,
  view: EditorView,
  getPos: () => number | undefined,
): NodeView {
  return new TableView(ctx, node, view, getPos);
}

/** The kit's tables drawn by `tableView`, for an editor that has the kit's table feature. */
export function useLightTables(editor: Editor): void {
  editor.use($view(tableSchema.node, (ctx) => (node, view, getPos) => tableView(ctx, node, view, getPos)));
}

// List items drawn with plain elements. The kit draws every list item as an
// application of its own component framework, which on a note with a few
// thousand items costs most of a second and a few hundred megabytes when the
// document is opened, and then moves the selection once per item in the next
// frame. This view builds the same elements the kit's does (the same classes,
// so the theme styles it alike): the bullet, the number or the task box in a
// label that is not editable, and the item's content beside it. A press on a
// task box ticks or clears it, as before; the labels are the ones the kit's
// list-item feature configures.

import type { Editor } from '@milkdown/kit/core';
import { listItemBlockConfig } from '@milkdown/kit/component/list-item-block';
import { listItemSchema } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView, NodeView, ViewMutationRecord } from '@milkdown/kit/prose/view';
import { $view } from '@milkdown/kit/utils';
import DOMPurify from 'dompurify';

type Label = (item: {
  label: string;
  listType: string;
  checked: boolean | null;
  readonly: boolean;
}) => string;

function labelClass(node: Node): string {
  const checked = node.attrs.checked as boolean | null;
  if (checked == null) return node.attrs.listType === 'bullet' ? 'bullet' : 'ordered';
  return checked ? 'checked' : 'unchecked';
}

/** One list item's view; `renderLabel` gives the label's markup. */
export function listItemView(
  initial: Node,
  view: EditorView,
  getPos: () => number | undefined,
  renderLabel: Label,
): NodeView {
  const dom = document.createElement('div');
  dom.className = 'milkdown-list-item-block';
  const item = document.createElement('li');
  item.className = 'list-item';
  const wrapper = document.createElement('div');
  wrapper.className = 'label-wrapper';
  wrapper.setAttribute('contenteditable', 'false');
  const icon = document.createElement('span');
  wrapper.append(icon);
  const children = document.createElement('div');
  children.className = 'children';
  const contentDOM = document.createElement('div');
  contentDOM.setAttribute('data-content-dom', 'true');
  contentDOM.classList.add('content-dom');
  children.append(contentDOM);
  item.append(wrapper, children);
  dom.append(item);

  let node = initial;
  let shown = '';
  const draw = () => {
    const readonly = !view.editable;
    icon.className = ['milkdown-icon', 'label', readonly ? 'readonly' : '', labelClass(node)]
      .filter(Boolean)
      .join(' ');
    const markup = renderLabel({
      label: node.attrs.label as string,
      listType: node.attrs.listType as string,
      checked: node.attrs.checked as boolean | null,
      readonly,
    });
    if (markup !== shown) {
      shown = markup;
      icon.innerHTML = markup ? DOMPurify.sanitize(markup.trim()) : '';
    }
  };
  draw();

  // A task's box ticks or clears on the press itself; other labels let the
  // press through to the editor.
  wrapper.addEventListener('pointerdown', (event) => {
    if (node.attrs.checked == null) return;
    event.stopPropagation();
    event.preventDefault();
    if (!view.editable) return;
    const pos = getPos();
    if (pos == null) return;
    if (!view.hasFocus()) view.focus();
    view.dispatch(view.state.tr.setNodeAttribute(pos, 'checked', !node.attrs.checked));
  });

  const select = (on: boolean) => {
    dom.classList.toggle('selected', on);
    item.classList.toggle('ProseMirror-selectednode', on);
  };

  return {
    dom,
    contentDOM,
    update: (next: Node) => {
      if (next.type !== initial.type) return false;
      if (next.sameMarkup(node) && next.content.eq(node.content)) return true;
      node = next;
      draw();
      return true;
    },
    ignoreMutation: (mutation: ViewMutationRecord) => {
      if (mutation.type === 'selection') return false;
      if (contentDOM === mutation.target && mutation.type === 'attributes') return true;
      return !contentDOM.contains(mutation.target);
    },
    selectNode: () => select(true),
    deselectNode: () => select(false),
    destroy: () => {
      dom.remove();
      contentDOM.remove();
    },
  };
}

/** The kit's list items drawn by `listItemView`, for an editor that has the kit's list-item feature. */
export function useLightListItems(editor: Editor): void {
  editor.use(
    $view(listItemSchema.node, (ctx) => (node, view, getPos) => {
      const renderLabel = (item: Parameters<Label>[0]) => ctx.get(listItemBlockConfig.key).renderLabel(item);
      return listItemView(node, view, getPos, renderLabel);
    }),
  );
}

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
import { listItemBlockConfig, type ListItemBlockConfig } from '@milkdown/kit/component/list-item-block';
import { listItemSchema } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView, NodeView, ViewMutationRecord } from '@milkdown/kit/prose/view';
import { $view } from '@milkdown/kit/utils';
import DOMPurify from 'dompurify';

// The kit's bullet and task boxes, drawn by the same shapes without the
// group and the clip to the whole picture that come with them (an inline
// picture is clipped to its own box anyway). These three are not put into
// the label as elements at all: the label draws them itself, with the same
// shapes as the mask of a box of the picture's size (styles/list_labels.css),
// which leaves no element in the label of a bullet or a task.
const svg = (shape: string) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">${shape}</svg>`;
export const BULLET_ICON = svg('<circle cx="12" cy="12" r="3"/>');
export const CHECKED_ICON = svg(
  '<path d="M19 3H5C3.9 3 3 3.9 3 5V19C3 20.1 3.9 21 5 21H19C20.1 21 21 20.1 21 19V5C21 3.9 20.1 3 19 3ZM10.71 16.29C10.32 16.68 9.69 16.68 9.3 16.29L5.71 12.7C5.32 12.31 5.32 11.68 5.71 11.29C6.1 10.9 6.73 10.9 7.12 11.29L10 14.17L16.88 7.29C17.27 6.9 17.9 6.9 18.29 7.29C18.68 7.68 18.68 8.31 18.29 8.7L10.71 16.29Z"/>',
);
export const UNCHECKED_ICON = svg(
  '<path d="M18 19H6C5.45 19 5 18.55 5 18V6C5 5.45 5.45 5 6 5H18C18.55 5 19 5.45 19 6V18C19 18.55 18.55 19 18 19ZM19 3H5C3.9 3 3 3.9 3 5V19C3 20.1 3.9 21 5 21H19C20.1 21 21 20.1 21 19V5C21 3.9 20.1 3 19 3Z"/>',
);

type Label = ListItemBlockConfig['renderLabel'];

/** The pictures the label draws by itself, by the name styles/list_labels.css knows them by. */
const DRAWN = new Map([
  [BULLET_ICON, 'bullet'],
  [CHECKED_ICON, 'checked'],
  [UNCHECKED_ICON, 'unchecked'],
]);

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
  // The item's content sits in the element the theme lays out beside the label.
  const contentDOM = document.createElement('div');
  contentDOM.className = 'children content-dom';
  contentDOM.setAttribute('data-content-dom', 'true');
  item.append(wrapper, contentDOM);
  dom.append(item);

  let node = initial;
  let shown = '';
  const draw = () => {
    const readonly = !view.editable;
    const markup = renderLabel({
      label: node.attrs.label as string,
      listType: node.attrs.listType as string,
      checked: node.attrs.checked as boolean | null,
      readonly,
    });
    const picture = DRAWN.get(markup);
    icon.className = ['milkdown-icon', 'label', readonly ? 'readonly' : '', labelClass(node)]
      .filter(Boolean)
      .join(' ');
    if (markup !== shown) {
      shown = markup;
      if (picture) {
        icon.replaceChildren();
        icon.dataset.picture = picture;
      } else {
        delete icon.dataset.picture;
        icon.innerHTML = markup ? DOMPurify.sanitize(markup.trim()) : '';
      }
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

/** The label of an item: its bullet, its number or its task box. */
export const renderLabel: Label = ({ label, listType, checked }) => {
  if (checked == null) return listType === 'bullet' ? BULLET_ICON : label;
  return checked ? CHECKED_ICON : UNCHECKED_ICON;
};

/** The kit's list items drawn by `listItemView`, for an editor that has the kit's list-item feature. */
export function useLightListItems(editor: Editor): void {
  // Set after the kit's own labels, so these take their place.
  editor.config((ctx) => ctx.set(listItemBlockConfig.key, { renderLabel }));
  editor.use(
    $view(listItemSchema.node, (ctx) => (node, view, getPos) => {
      const configured: Label = (item) => ctx.get(listItemBlockConfig.key).renderLabel(item);
      return listItemView(node, view, getPos, configured);
    }),
  );
}

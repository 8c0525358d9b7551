import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { startEditor } from './editor_instance';

type DocumentEditor = import('../../../page/document/editor').DocumentEditor;
let editor: DocumentEditor;
let root: HTMLElement;

const items = () => [...root.querySelectorAll<HTMLElement>('.milkdown-list-item-block')];
const label = (block: HTMLElement) => block.querySelector<HTMLElement>('.label-wrapper > .label')!;
const press = (block: HTMLElement) =>
  block
    .querySelector('.label-wrapper')!
    .dispatchEvent(new Event('pointerdown', { bubbles: true, cancelable: true }));
const settle = (ms = 0) => new Promise((resolve) => setTimeout(resolve, ms));

beforeEach(async () => {
  vi.resetModules();
  document.body.replaceChildren();
  root = document.createElement('div');
  root.id = 'editor';
  document.body.append(root);
  editor = await startEditor(root, () => undefined);
});

describe('list items', () => {
  it('are plain elements in the theme’s structure, with the label of their kind', async () => {
    await editor.load('- one\n  - nested\n\n1. first\n2. second\n\n- [ ] open\n- [x] done\n');
    const blocks = items();
    expect(blocks).toHaveLength(6);
    for (const block of blocks) {
      // No framework application behind the item.
      expect((block as unknown as Record<string, unknown>).__vue_app__).toBeUndefined();
      expect(block.firstElementChild!.matches('li.list-item')).toBe(true);
      const wrapper = block.querySelector('li > .label-wrapper')!;
      expect(wrapper.getAttribute('contenteditable')).toBe('false');
      expect(block.querySelector('li > .children.content-dom[data-content-dom="true"]')).not.toBeNull();
      // Outside its content an item is four elements under its block: the entry, the label's box, the label and the content's.
      const content = block.querySelector('.content-dom')!;
      expect(
        [...block.querySelectorAll('*')].filter((el) => !content.contains(el) || el === content),
      ).toHaveLength(4);
    }
    expect(blocks.map((b) => label(b).className)).toEqual([
      'milkdown-icon label bullet',
      'milkdown-icon label bullet',
      'milkdown-icon label ordered',
      'milkdown-icon label ordered',
      'milkdown-icon label unchecked',
      'milkdown-icon label checked',
    ]);
    // A bullet or a task box is drawn by the label itself: no element in it, not six.
    expect([blocks[0], blocks[1], blocks[4], blocks[5]].map((b) => label(b).dataset.picture)).toEqual([
      'bullet',
      'bullet',
      'unchecked',
      'checked',
    ]);
    for (const block of [blocks[0], blocks[1], blocks[4], blocks[5]]) {
      expect(label(block).childNodes).toHaveLength(0);
    }
    expect(blocks.slice(2, 4).map((b) => label(b).textContent)).toEqual(['1.', '2.']);
    // The nested item sits inside its parent's content.
    expect(blocks[0].querySelector('.content-dom .milkdown-list-item-block')).toBe(blocks[1]);
    expect(editor.fullMarkdown()).toBe(
      '- one\n  - nested\n\n1. first\n2. second\n\n- [ ] open\n- [x] done\n',
    );
  });

  it('draw their bullets and task boxes with the very shapes of their pictures', async () => {
    const { readFileSync } = await import('node:fs');
    const { resolve } = await import('node:path');
    const css = readFileSync(resolve(__dirname, '../../../page/styles/list_labels.css'), 'utf8');
    const views = await import('../../../page/document/list_item_view');
    const shapeOf = (svg: string) => /<svg[^>]*>(.*)<\/svg>/.exec(svg)![1]!.replace(/"/g, "'");
    for (const [picture, icon] of [
      ['bullet', views.BULLET_ICON],
      ['checked', views.CHECKED_ICON],
      ['unchecked', views.UNCHECKED_ICON],
    ] as const) {
      const rule = new RegExp(`\\[data-picture='${picture}'\\]::before \\{([^}]*)\\}`).exec(css);
      expect(rule, picture).not.toBeNull();
      const masks = [
        ...rule![1]!.matchAll(/mask-image: url\("data:image\/svg\+xml;utf8,<svg[^>]*>(.*?)<\/svg>"\);/g),
      ];
      expect(
        masks.map((m) => m[1]),
        picture,
      ).toEqual([shapeOf(icon), shapeOf(icon)]);
    }
  });

  it('tick and clear a task on a press of its box, and the saved text follows', async () => {
    await editor.load('- [ ] open\n- [x] done\n');
    press(items()[0]);
    expect(label(items()[0]).classList.contains('checked')).toBe(true);
    press(items()[1]);
    expect(label(items()[1]).classList.contains('unchecked')).toBe(true);
    expect(editor.fullMarkdown()).toBe('- [x] open\n- [ ] done\n');
    editor.runCommand('Undo');
    await settle();
    expect(editor.fullMarkdown()).toBe('- [x] open\n- [x] done\n');
  });

  it('leave a press on a bullet or a number to the editor', async () => {
    await editor.load('- one\n\n1. first\n');
    for (const block of items()) {
      const event = new Event('pointerdown', { bubbles: true, cancelable: true });
      block.querySelector('.label-wrapper')!.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(false);
    }
    expect(editor.fullMarkdown()).toBe('- one\n\n1. first\n');
  });

  it('follow changes of the document: a new number, a task made a bullet, selection of the item', async () => {
    await editor.load('1. first\n2. second\n\n- [ ] task\n');
    const view = editor.view!;
    const positions: number[] = [];
    view.state.doc.descendants((node, pos) => {
      if (node.type.name === 'list_item') positions.push(pos);
    });
    const [, second, task] = positions;
    view.dispatch(view.state.tr.setNodeAttribute(second, 'label', '7.'));
    expect(
      items()
        .map((b) => label(b).textContent)
        .slice(0, 2),
    ).toEqual(['1.', '7.']);
    view.dispatch(view.state.tr.setNodeAttribute(task, 'checked', null));
    expect(label(items()[2]).className).toBe('milkdown-icon label bullet');
    expect(label(items()[2]).dataset.picture).toBe('bullet');
    const { NodeSelection } = await import('../../../page/node_modules/@milkdown/kit/lib/prose/state.js');
    view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, task)));
    expect(items()[2].classList.contains('selected')).toBe(true);
    expect(items()[2].querySelector('li')!.classList.contains('ProseMirror-selectednode')).toBe(true);
    view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, second)));
    expect(items()[2].classList.contains('selected')).toBe(false);
    expect(items()[1].classList.contains('selected')).toBe(true);
  });

  it('clean the label markup they are given', async () => {
    const { listItemView } = await import('../../../page/document/list_item_view');
    await editor.load('1. first\n');
    const view = editor.view!;
    const node = view.state.doc.firstChild!.firstChild!;
    const hostile = () =>
      '<img src="x" onerror="window.__hit = 1"><b>1.</b><script>window.__hit = 2</script>';
    const first = listItemView(node, view, () => 1, hostile);
    const second = listItemView(node, view, () => 1, hostile);
    for (const item of [first, second]) {
      const icon = (item.dom as HTMLElement).querySelector('.label')!;
      expect(icon.querySelector('b')!.textContent).toBe('1.');
      expect(icon.querySelector('script')).toBeNull();
      expect(icon.querySelector('img')!.hasAttribute('onerror')).toBe(false);
    }
    first.destroy?.();
    second.destroy?.();
  });

  it('keep the caret where the document put it: no selection moved after the items are built', async () => {
    await editor.load(`${Array.from({ length: 30 }, (_, i) => `- item ${i}`).join('\n')}\n`);
    const view = editor.view!;
    const before = view.state.selection.toJSON();
    const dispatched = vi.spyOn(view, 'dispatch');
    await settle(50);
    expect(dispatched).not.toHaveBeenCalled();
    expect(view.state.selection.toJSON()).toEqual(before);
  });
});

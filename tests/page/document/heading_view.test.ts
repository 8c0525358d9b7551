import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EditorView } from '../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
import { startEditor } from './editor_instance';

type DocumentEditor = import('../../../page/document/editor').DocumentEditor;
let editor: DocumentEditor;
let root: HTMLElement;
let view: EditorView;

const headings = () => [
  ...root.querySelectorAll<HTMLElement>('.ProseMirror h1, .ProseMirror h2, .ProseMirror h3'),
];

/** Position at the end of the text of the heading with this text. */
function endOfHeading(text: string): number {
  let found = -1;
  view.state.doc.descendants((node, pos) => {
    if (found < 0 && node.type.name === 'heading' && node.textContent === text)
      found = pos + node.nodeSize - 1;
    return found < 0;
  });
  return found;
}

beforeEach(async () => {
  vi.resetModules();
  document.body.replaceChildren();
  root = document.createElement('div');
  root.id = 'editor';
  document.body.append(root);
  editor = await startEditor(root, () => undefined);
  await editor.load('# Notes\n\ntext\n\n## Plan\n\n## Plan\n\n- ### In a list\n');
  view = editor.view!;
});

describe('headings', () => {
  it('are the element of their level with the id the document gives them', () => {
    expect(headings().map((h) => [h.tagName, h.id])).toEqual([
      ['H1', 'notes'],
      ['H2', 'plan'],
      ['H2', 'plan-#2'],
      ['H3', 'in-a-list'],
    ]);
    expect(headings().every((h) => h.children.length === 0)).toBe(true);
  });

  it('keep their element while typing changes their id, and the element shows the new one', () => {
    const [first, , second] = headings();
    const text = first!.firstChild;
    view.dispatch(view.state.tr.insertText(' again', endOfHeading('Notes')));
    expect(headings()[0]).toBe(first);
    expect(first!.firstChild).toBe(text);
    expect(first!.id).toBe(view.state.doc.firstChild!.attrs.id);
    expect(first!.id).not.toBe('notes');
    // Renaming the repeated heading renumbers the other.
    view.dispatch(view.state.tr.insertText('s', endOfHeading('Plan')));
    expect(headings().map((h) => h.id)).toContain('plans');
    expect(second!.id).toBe('plan');
    expect(headings()[2]).toBe(second);
  });

  it('are drawn anew when their level changes', () => {
    const [first] = headings();
    view.dispatch(view.state.tr.setNodeAttribute(0, 'level', 3));
    expect(headings()[0]).not.toBe(first);
    expect([headings()[0]!.tagName, headings()[0]!.id, headings()[0]!.textContent]).toEqual([
      'H3',
      'notes',
      'Notes',
    ]);
  });

  it('show an id from their text when the document gives them none', async () => {
    const { headingView } = await import('../../../page/document/heading_view');
    const node = view.state.schema.nodes.heading!.create(
      { level: 2, id: '' },
      view.state.schema.text('Odd One'),
    );
    const drawn = headingView(
      node,
      (n) => `from-${n.textContent}`,
      () => ({ 'data-kind': 'note' }),
    );
    const dom = drawn.dom as HTMLElement;
    expect([dom.tagName, dom.id, dom.getAttribute('data-kind')]).toEqual(['H2', 'from-Odd One', 'note']);
    expect(drawn.contentDOM).toBe(dom);
    const renamed = node.type.create({ level: 2, id: '' }, view.state.schema.text('Other'));
    expect(drawn.update!(renamed, [], {} as never)).toBe(true);
    expect(dom.id).toBe('from-Other');
  });
});

import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { startEditor } from './editor_instance';

type View = NonNullable<import('../../../page/document/editor').DocumentEditor['view']>;
type Doc = View['state']['doc'];

// Headings in several places and repeated, ordered lists that start late,
// nested in bullet lists and quotes, and a table, so that both plugins have
// ids and labels to give.
const SAMPLE = `# Notes

Intro paragraph.

## Plan

3. third
4. fourth
   1. inner one
   2. inner two
5. fifth

- bullet
  1. nested ordered
  2. and its second

> ## Plan
>
> 1. quoted one
> 2. quoted two

| a | b |
| - | - |
| 1 | 2 |

## Plan

- ## Heading in an item

Closing words.
`;

/**
 * An editor host with its own module state and root. `kit` leaves the kit's
 * own plugins in place (the replacement is stubbed out), for comparison.
 */
async function editorHost(kit: boolean, markdown: string): Promise<View> {
  vi.resetModules();
  if (kit)
    vi.doMock('../../../page/document/sync_plugins', () => ({
      useFastSyncPlugins: async () => undefined,
      withHeadingIds: (doc: Doc) => doc,
    }));
  else vi.doUnmock('../../../page/document/sync_plugins');
  const root = document.createElement('div');
  document.body.append(root);
  const editor = await startEditor(root, () => undefined);
  await editor.load(markdown);
  return editor.view!;
}

/** Position just inside the end of the first textblock whose text is `text`. */
function endOf(doc: Doc, text: string, type?: string): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isTextblock && node.textContent === text && (!type || node.type.name === type)) {
      found = pos + node.nodeSize - 1;
    }
    return found < 0;
  });
  if (found < 0) throw new Error(`no block "${text}"`);
  return found;
}

type Edit = (view: View) => void;

const edits: [string, Edit][] = [
  [
    'typing in a paragraph',
    (v) => v.dispatch(v.state.tr.insertText(' more', endOf(v.state.doc, 'Intro paragraph.'))),
  ],
  ['typing in a list item', (v) => v.dispatch(v.state.tr.insertText('!', endOf(v.state.doc, 'fourth')))],
  [
    'typing punctuation in a heading, which keeps its id',
    (v) => v.dispatch(v.state.tr.insertText('!', endOf(v.state.doc, 'Notes', 'heading'))),
  ],
  [
    'emptying a heading',
    (v) => {
      const pos = endOf(v.state.doc, 'Heading in an item', 'heading');
      v.dispatch(v.state.tr.delete(pos - 'Heading in an item'.length, pos));
    },
  ],
  [
    'typing in the emptied heading',
    (v) => {
      let at = -1;
      v.state.doc.descendants((n, pos) => {
        if (n.type.name === 'heading' && n.content.size === 0) at = pos + 1;
      });
      v.dispatch(v.state.tr.insertText('Notes', at));
    },
  ],
  [
    'making a heading repeat another',
    (v) => {
      const pos = endOf(v.state.doc, 'Notes', 'heading');
      v.dispatch(v.state.tr.delete(pos - 5, pos).insertText('Plan', pos - 5));
    },
  ],
  ['splitting an ordered list item', (v) => v.dispatch(v.state.tr.split(endOf(v.state.doc, 'third') - 2, 2))],
  [
    'deleting a heading',
    (v) => {
      const pos = endOf(v.state.doc, 'Plan', 'heading');
      const $pos = v.state.doc.resolve(pos);
      v.dispatch(v.state.tr.delete($pos.before(), $pos.after()));
    },
  ],
  [
    'adding a heading that repeats another inside a quote',
    (v) => {
      let after = -1;
      v.state.doc.descendants((node, pos, parent) => {
        if (after < 0 && parent?.type.name === 'blockquote' && node.type.name === 'heading')
          after = pos + node.nodeSize;
        return after < 0;
      });
      const { heading } = v.state.schema.nodes;
      v.dispatch(v.state.tr.insert(after, heading!.create({ level: 3 }, v.state.schema.text('Plan'))));
    },
  ],
  [
    'typing in the repeated heading',
    (v) => v.dispatch(v.state.tr.insertText('s', endOf(v.state.doc, 'Plan', 'heading'))),
  ],
];

describe('the fast heading-id and list-label plugins', () => {
  let kit: View;
  let fast: View;

  beforeEach(async () => {
    document.body.replaceChildren();
    kit = await editorHost(true, SAMPLE);
    fast = await editorHost(false, SAMPLE);
  });

  it('give the loaded document the same ids and labels as the kit', () => {
    expect(fast.state.doc.toJSON()).toEqual(kit.state.doc.toJSON());
    const ids: string[] = [];
    fast.state.doc.descendants((n) => {
      if (n.type.name === 'heading') ids.push(String(n.attrs.id));
    });
    expect(ids).toContain('plan-#2');
    expect(ids).toContain('plan-#3');
  });

  it('find the ids already in the document a file opens with: no change of the headings follows', async () => {
    const { EditorView } = await import('../../../page/node_modules/@milkdown/kit/lib/prose/view.js');
    const dispatched = vi.spyOn(EditorView.prototype, 'dispatch');
    const opened = await editorHost(false, SAMPLE);
    expect(dispatched.mock.calls.filter(([tr]) => tr.docChanged)).toEqual([]);
    expect(opened.state.doc.toJSON()).toEqual(kit.state.doc.toJSON());
    dispatched.mockRestore();
  });

  it('give a heading its new id in the change that types in it, and undo takes both back', async () => {
    const { undo } = await import('../../../page/node_modules/@milkdown/kit/lib/prose/history.js');
    const heading = () => fast.state.doc.firstChild!;
    const dispatched = vi.spyOn(fast, 'dispatch');
    fast.dispatch(fast.state.tr.insertText(' and more', endOf(fast.state.doc, 'Notes', 'heading')));
    expect(dispatched).toHaveBeenCalledTimes(1);
    dispatched.mockRestore();
    kit.dispatch(kit.state.tr.insertText(' and more', endOf(kit.state.doc, 'Notes', 'heading')));
    expect(heading().attrs.id).toBe(kit.state.doc.firstChild!.attrs.id);
    expect(heading().attrs.id).not.toBe('notes');
    undo(fast.state, fast.dispatch);
    expect([heading().textContent, heading().attrs.id]).toEqual(['Notes', 'notes']);
  });

  it('follow every edit exactly as the kit does', () => {
    for (const [name, edit] of edits) {
      edit(kit);
      edit(fast);
      expect(fast.state.doc.toJSON(), name).toEqual(kit.state.doc.toJSON());
    }
    const quoted: string[] = [];
    fast.state.doc.descendants((node, _pos, parent) => {
      if (parent?.type.name === 'blockquote' && node.type.name === 'heading')
        quoted.push(String(node.attrs.id));
    });
    expect(quoted).toHaveLength(2);
  });
});

describe('changedWithinTextblock', () => {
  let view: View;
  let changedWithinTextblock: typeof import('../../../page/document/sync_plugins').changedWithinTextblock;

  beforeEach(async () => {
    document.body.replaceChildren();
    view = await editorHost(false, '# Title\n\naa bb\n\nsecond\n');
    ({ changedWithinTextblock } = await import('../../../page/document/sync_plugins'));
  });

  const cases: [string, (v: View) => ReturnType<View['state']['tr']['insertText']>, boolean, boolean][] = [
    // name, change, within any textblock, within a non-heading textblock
    ['typing in a paragraph', (v) => v.state.tr.insertText('x', endOf(v.state.doc, 'aa bb')), true, true],
    [
      'repeating the neighbouring letter',
      (v) => v.state.tr.insertText('a', endOf(v.state.doc, 'aa bb') - 4),
      true,
      true,
    ],
    ['typing in a heading', (v) => v.state.tr.insertText('x', endOf(v.state.doc, 'Title')), true, false],
    ['splitting a paragraph', (v) => v.state.tr.split(endOf(v.state.doc, 'aa bb') - 2), false, false],
    [
      'joining two paragraphs',
      (v) => {
        const end = endOf(v.state.doc, 'aa bb');
        return v.state.tr.join(end + 1);
      },
      false,
      false,
    ],
    [
      'turning a paragraph into a heading',
      (v) => {
        const pos = endOf(v.state.doc, 'second');
        return v.state.tr.setBlockType(pos - 1, pos, v.state.schema.nodes.heading, { level: 2 });
      },
      false,
      false,
    ],
    ['no change', (v) => v.state.tr, true, true],
  ];

  it.each(cases)('%s', (_name, change, anyBlock, notHeading) => {
    const before = view.state.doc;
    const after = change(view).doc;
    expect(changedWithinTextblock(before, after)).toBe(anyBlock);
    expect(changedWithinTextblock(before, after, view.state.schema.nodes.heading)).toBe(notHeading);
  });
});

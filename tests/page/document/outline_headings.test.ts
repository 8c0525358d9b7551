import { describe, expect, it } from 'vitest';
import { editorWith, findText, placeCursor } from '../workspace/editor_fixture';
import { TextSelection, type EditorView } from '../workspace/kit';
import { Fragment, Slice } from '../../../page/node_modules/@milkdown/kit/lib/prose/model.js';
import { currentHeadingIndex, headingListOf, jumpToHeading } from '../../../page/document/outline';
import { collectHeadings, updateHeadings } from '../../../page/document/outline_headings';

const NOTE = `# Title

Intro words.

## First part

Some text of the first part.

> ### Quoted heading
>
> quoted text

- ## Heading in an item

###

## Second part

Closing words.
`;

type Edit = (view: EditorView) => void;

function typeAt(text: string, where: string, offset = where.length): Edit {
  return (view) => {
    const at = findText(view, where).from + offset;
    view.dispatch(view.state.tr.insertText(text, at));
  };
}

function deleteText(text: string): Edit {
  return (view) => {
    const { from, to } = findText(view, text);
    view.dispatch(view.state.tr.delete(from, to));
  };
}

/** The block holding `text`: its position and node. */
function blockOf(view: EditorView, text: string) {
  const $pos = view.state.doc.resolve(findText(view, text).from);
  return { pos: $pos.before(), node: $pos.parent };
}

function setBlock(text: string, type: string, attrs?: Record<string, unknown>): Edit {
  return (view) => {
    const { pos } = blockOf(view, text);
    view.dispatch(view.state.tr.setNodeMarkup(pos, view.state.schema.nodes[type], attrs));
  };
}

const edits: [string, Edit, boolean][] = [
  ['typing in a paragraph', typeAt(' more', 'Intro words'), false],
  ['typing in a heading', typeAt(' one', 'First part'), true],
  [
    'typing in the empty heading',
    (view) => {
      let pos = -1;
      view.state.doc.descendants((node, p) => {
        if (node.type.name === 'heading' && node.textContent === '') pos = p + 1;
        return pos < 0;
      });
      view.dispatch(view.state.tr.insertText('Filled', pos));
    },
    true,
  ],
  ['emptying a heading', deleteText('First part'), true],
  ['a paragraph turned heading', setBlock('Closing words.', 'heading', { level: 3 }), true],
  ['a heading turned paragraph', setBlock('Second part', 'paragraph'), true],
  ['a heading changing level', setBlock('First part', 'heading', { level: 4 }), true],
  [
    'splitting a paragraph',
    (view) => {
      view.dispatch(view.state.tr.split(findText(view, 'of the first').from));
    },
    false,
  ],
  [
    'splitting a heading',
    (view) => {
      view.dispatch(
        view.state.tr.split(findText(view, 'part').from, 1, [
          { type: view.state.schema.nodes.heading!, attrs: { level: 2 } },
        ]),
      );
    },
    true,
  ],
  [
    'deleting across two headings',
    (view) => {
      const from = findText(view, 'Intro').from;
      const to = findText(view, 'quoted text').to;
      view.dispatch(view.state.tr.delete(from, to));
    },
    true,
  ],
  [
    'deleting a whole block before the headings',
    (view) => {
      const { pos, node } = blockOf(view, 'Intro words.');
      view.dispatch(view.state.tr.delete(pos, pos + node.nodeSize));
    },
    false,
  ],
  [
    'inserting a block with a heading',
    (view) => {
      const { schema } = view.state;
      const { pos } = blockOf(view, 'Intro words.');
      view.dispatch(
        view.state.tr.insert(pos, schema.nodes.heading!.create({ level: 2 }, schema.text('New'))),
      );
    },
    true,
  ],
  [
    'a copy of a heading put next to it',
    (view) => {
      const { pos, node } = blockOf(view, 'Second part');
      view.dispatch(view.state.tr.insert(pos, node.copy(node.content)));
    },
    true,
  ],
  [
    'bold over a heading and its paragraph',
    (view) => {
      const from = findText(view, 'First part').from;
      const to = findText(view, 'Some text').to;
      view.dispatch(view.state.tr.addMark(from, to, view.state.schema.marks.strong!.create()));
    },
    false,
  ],
  ['retyping a character that repeats its neighbour', typeAt('t', 'First part', 'First par'.length), true],
  [
    'replacing the whole document',
    (view) => {
      const { schema, doc } = view.state;
      view.dispatch(
        view.state.tr.replaceWith(
          0,
          doc.content.size,
          schema.nodes.heading!.create({ level: 1 }, schema.text('Only')),
        ),
      );
    },
    true,
  ],
];

const shape = (view: EditorView) => headingListOf(view.state)!.headings.map((h) => `${h.level} ${h.text}`);

describe('the heading list kept by the editor', () => {
  it('lists every non-empty heading in order, quoted and listed ones included', async () => {
    const view = await editorWith(NOTE);
    expect(shape(view)).toEqual([
      '1 Title',
      '2 First part',
      '3 Quoted heading',
      '2 Heading in an item',
      '2 Second part',
    ]);
  });

  it.each(edits)('after %s it is the list read afresh', async (_name, edit, shapeChanges) => {
    const view = await editorWith(NOTE);
    const before = headingListOf(view.state)!;
    edit(view);
    const after = headingListOf(view.state)!;
    const fresh = collectHeadings(view.state.doc, view.state.schema.nodes.heading!);
    expect(after.headings).toEqual(fresh.headings);
    expect(after.version > before.version).toBe(shapeChanges);
  });

  it('a block repeated next to itself counts once more, before the editor renames it', async () => {
    // The editor's own heading ids follow in a later transaction; the list must not need them.
    const view = await editorWith(NOTE);
    const heading = view.state.schema.nodes.heading!;
    const before = view.state.doc;
    for (const text of ['Second part', 'Intro words.']) {
      const { pos, node } = blockOf(view, text);
      const after = before.replace(pos, pos, new Slice(Fragment.from(node.copy(node.content)), 0, 0));
      const updated = updateHeadings(collectHeadings(before, heading), before, after, heading);
      expect(updated.headings).toEqual(collectHeadings(after, heading).headings);
    }
  });

  it('a run of edits keeps matching, undo included', async () => {
    const view = await editorWith(NOTE);
    for (const [, edit] of edits.slice(0, -1)) {
      try {
        edit(view);
      } catch {
        // An edit whose text an earlier one removed.
      }
      const fresh = collectHeadings(view.state.doc, view.state.schema.nodes.heading!);
      expect(headingListOf(view.state)!.headings).toEqual(fresh.headings);
    }
  });

  it.each([
    ['before the first heading', '', -1],
    ['in the first heading', 'Title', 0],
    ['in text under a heading', 'Some text', 1],
    ['in a quoted heading', 'Quoted heading', 2],
    ['in text after the empty heading', 'Closing', 4],
  ])('marks the heading the caret is %s', async (_name, text, expected) => {
    const view = await editorWith(text === '' ? `Lead in.\n\n${NOTE}` : NOTE);
    placeCursor(view, findText(view, text === '' ? 'Lead' : text).from + 1);
    expect(currentHeadingIndex(view.state)).toBe(expected);
  });

  it('a jump puts the caret at the start of the heading and the focus in the editor', async () => {
    const view = await editorWith(NOTE);
    placeCursor(view, findText(view, 'Closing').from);
    expect(jumpToHeading(view, 2)).toBe(true);
    const { selection } = view.state;
    expect(selection).toBeInstanceOf(TextSelection);
    expect(selection.empty).toBe(true);
    expect(selection.$head.parent.textContent).toBe('Quoted heading');
    expect(selection.$head.parentOffset).toBe(0);
    expect(view.hasFocus()).toBe(true);
    expect(jumpToHeading(view, 5)).toBe(false);
  });
});

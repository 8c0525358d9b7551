// Text and empty blocks are written as Markdown, never as HTML the user did
// not write: no `<br />` for empty paragraphs or items, no tag made of a `<`
// the user typed, no entity for blank space.

import { describe, expect, it } from 'vitest';
import type { EditorView } from '../../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
import { after, faithfulEditor } from './faithful_fixture';

type Edit = (view: EditorView) => void;

const typeAfter =
  (anchor: string, text: string): Edit =>
  (view) =>
    view.dispatch(view.state.tr.insertText(text, after(view, anchor)));

const typeAtStart =
  (text: string): Edit =>
  (view) =>
    view.dispatch(view.state.tr.insertText(text, 1));

const deleteText =
  (text: string): Edit =>
  (view) => {
    const end = after(view, text);
    view.dispatch(view.state.tr.delete(end - text.length, end));
  };

/** Enter pressed `times` times after `anchor`. */
const enterAfter =
  (anchor: string, times: number): Edit =>
  (view) => {
    for (let i = 0; i < times; i++) {
      const tr = view.state.tr.split(after(view, anchor) + i * 2);
      view.dispatch(tr);
    }
  };

interface Row {
  name: string;
  source: string;
  edit: Edit;
  written: string;
  /** False where the edit added blank space that Markdown cannot keep. */
  sameMeaning?: boolean;
}

const rows: Row[] = [
  {
    name: 'an item emptied by the user',
    source: '1. a\n2. b\n3. c\n',
    edit: deleteText('b'),
    written: '1. a\n2.\n3. c\n',
  },
  {
    name: 'an item that starts with a nested list',
    source: '* * a\n* b\n',
    edit: typeAfter('b', 'c'),
    written: '* * a\n* bc\n',
  },
  {
    name: 'an item that starts with code',
    source: '* ```\n  code\n  ```\n',
    edit: typeAfter('code', '()'),
    written: '* ```\n  code()\n  ```\n',
  },
  {
    name: 'Enter twice between paragraphs',
    source: 'p1\n\np2\n',
    edit: enterAfter('p1', 2),
    written: 'p1\n\np2\n',
  },
  {
    name: 'an empty table cell',
    source: '| a |   |\n| - | - |\n|   | b |\n',
    edit: typeAfter('b', 'c'),
    written: '| a |    |\n| - | -- |\n|   | bc |\n',
  },
  {
    name: 'a <br /> line of the file stays the HTML it is',
    source: 'x\n\n<br />\n\ny\n',
    edit: typeAfter('y', 'z'),
    written: 'x\n\n<br />\n\nyz\n',
  },
  {
    name: 'a typed tag before marked text',
    source: 'x **c**\n',
    edit: typeAfter('x ', '<b> '),
    written: 'x \\<b> **c**\n',
  },
  {
    name: 'typed backticks before marked text',
    source: 'x **c**\n',
    edit: typeAfter('x ', '`a` '),
    written: 'x \\`a\\` **c**\n',
  },
  {
    name: 'Tab at the start of a paragraph',
    source: 'one\n',
    edit: typeAtStart('    '),
    written: 'one\n',
    sameMeaning: false,
  },
  {
    name: 'Tab inside a paragraph',
    source: 'one two\n',
    edit: typeAfter('one', '    '),
    written: 'one     two\n',
  },
  {
    name: 'Tab before a soft line break',
    source: 'one\ntwo\n',
    edit: typeAfter('one', '    '),
    written: 'one\ntwo\n',
    sameMeaning: false,
  },
];

describe('text written back after an edit', () => {
  it.each(rows)('$name', async ({ source, edit, written, sameMeaning = true }) => {
    const editor = await faithfulEditor(source);
    edit(editor.view);
    const markdown = editor.serialise();
    expect(markdown).toBe(written);
    if (!source.includes('<br')) expect(markdown).not.toMatch(/<br|&#x/);
    if (sameMeaning) expect(editor.readsBack(markdown)).toBe(true);
  });
});

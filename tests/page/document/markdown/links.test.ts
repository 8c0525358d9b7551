// Links, references and emphasis come back out of the editor as the file
// wrote them, or at least with the same meaning.

import { describe, expect, it } from 'vitest';
import type { EditorView } from '../../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
import { after, faithfulEditor } from './faithful_fixture';

type Edit = (view: EditorView) => void;

const typeAfter =
  (anchor: string, text: string): Edit =>
  (view) =>
    view.dispatch(view.state.tr.insertText(text, after(view, anchor)));

/** Points the link on `text` to `href`, as the link popover does. */
const relink =
  (text: string, href: string): Edit =>
  (view) => {
    const end = after(view, text);
    const start = end - text.length;
    const link = view.state.schema.marks.link;
    const old = view.state.doc
      .resolve(start + 1)
      .marks()
      .find((mark) => mark.type === link)!;
    view.dispatch(
      view.state.tr.removeMark(start, end, link).addMark(start, end, link.create({ ...old.attrs, href })),
    );
  };

interface Row {
  name: string;
  source: string;
  edit: Edit;
  written: string;
  /** The file's definitions, which stay in the file and are read with the written text. */
  definitions?: string;
}

const rows: Row[] = [
  {
    name: 'a full reference stays a reference',
    source: 'see [text][1] now.\n\n[1]: https://a.b/c\n',
    definitions: '[1]: https://a.b/c\n',
    edit: typeAfter('now', '!'),
    written: 'see [text][1] now!.\n',
  },
  {
    name: 'shortcut and collapsed references stay so',
    source: '[x] and [y][] here.\n\n[x]: /y "T"\n[y]: /z\n',
    definitions: '[x]: /y "T"\n[y]: /z\n',
    edit: typeAfter('here', '!'),
    written: '[x] and [y][] here!.\n',
  },
  {
    name: 'a shortcut reference whose text changed keeps its label',
    source: 'see [x] here.\n\n[x]: /y\n',
    definitions: '[x]: /y\n',
    edit: typeAfter('x', 'y'),
    written: 'see [xy][x] here.\n',
  },
  {
    name: 'a reference given another address becomes an inline link',
    source: 'see [text][1] now.\n\n[1]: https://a.b/c\n',
    edit: relink('text', '/new'),
    written: 'see [text](/new) now.\n',
  },
  {
    name: 'a picture by reference stays one',
    source: 'see ![Векторы][fig] here\n\n[fig]: img/v.png\n',
    definitions: '[fig]: img/v.png\n',
    edit: typeAfter('here', '!'),
    written: 'see ![Векторы][fig] here!\n',
  },
  {
    name: 'bare and bracketed addresses keep their form',
    source: 'go to <https://a.b>, www.x.com, https://q.r/s or a@b.com now.\n',
    edit: typeAfter('now', '!'),
    written: 'go to <https://a.b>, www.x.com, https://q.r/s or a@b.com now!.\n',
  },
  {
    name: 'links without text stay',
    source: '[]() and [](/u) stay.\n',
    edit: typeAfter('stay', 's'),
    written: '[]() and [](/u) stays.\n',
  },
  {
    name: 'emphasis stays inside its link',
    source: '[*em* link](/u) and *[x](/y)* here.\n',
    edit: typeAfter('here', '!'),
    written: '[*em* link](/u) and *[x](/y)* here!.\n',
  },
  {
    name: 'two links to one address stay two',
    source: '[a](/u) [b](/u), *[c](/u)* [d](/u) and [e](/u)\n[f](/u) here.\n',
    edit: typeAfter('here', '!'),
    written: '[a](/u) [b](/u), *[c](/u)* [d](/u) and [e](/u)\n[f](/u) here!.\n',
  },
  {
    name: 'nested emphasis keeps the outer emphasis to its end',
    source: '*foo **bar *baz* bim** bop*\n',
    edit: typeAfter('bop', '!'),
    written: '*foo **bar baz bim** bop!*\n',
  },
  {
    name: 'a footnote that starts with indented code keeps its parts',
    source: 'Text[^1].\n\n[^1]:\n        code\n    more\n',
    edit: typeAfter('Text', 's'),
    written: 'Texts[^1].\n\n[^1]: ```\n    code\n    ```\n\n    more\n',
  },
];

describe('links written back after an edit', () => {
  it.each(rows)('$name', async ({ source, edit, written, definitions = '' }) => {
    const editor = await faithfulEditor(source);
    edit(editor.view);
    const markdown = editor.serialise();
    expect(markdown).toBe(written);
    expect(editor.readsBack(definitions ? `${markdown}\n${definitions}` : markdown)).toBe(true);
  });
});

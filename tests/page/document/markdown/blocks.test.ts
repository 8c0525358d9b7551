// Pictures, formulas and code fences come back out of the editor as they were
// written, after an edit to the block itself.

import { describe, expect, it } from 'vitest';
import type { EditorView } from '../../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
import { editorWith, markdown } from '../../workspace/editor_fixture';
import { after, faithfulEditor } from './faithful_fixture';

type Edit = (view: EditorView) => void;

const typeAfter =
  (anchor: string, text: string): Edit =>
  (view) =>
    view.dispatch(view.state.tr.insertText(text, after(view, anchor)));

/** Sets an attribute of the first node of type `type`. */
const setAttr =
  (type: string, name: string, value: unknown): Edit =>
  (view) => {
    let at = -1;
    view.state.doc.descendants((node, pos) => {
      if (at < 0 && node.type.name === type) at = pos;
      return at < 0;
    });
    view.dispatch(view.state.tr.setNodeAttribute(at, name, value));
  };

interface Row {
  name: string;
  source: string;
  edit: Edit;
  written: string;
  /** Whether the written text reads back as the edited document (false where a display setting is not written). */
  sameMeaning?: boolean;
}

const rows: Row[] = [
  {
    name: 'a picture keeps its description when its caption changes',
    source: '![Векторы](img/vectors.png)\n',
    edit: setAttr('image-block', 'caption', 'Рис. 1'),
    written: '![Векторы](img/vectors.png "Рис. 1")\n',
  },
  {
    name: 'a picture keeps its description when it is resized',
    source: '![Векторы](img/vectors.png)\n',
    edit: setAttr('image-block', 'ratio', 0.5),
    written: '![Векторы](img/vectors.png)\n',
    sameMeaning: false,
  },
  {
    name: 'a picture block by reference stays one',
    source: '![Векторы][fig]\n\n[fig]: img/vectors.png\n',
    edit: setAttr('image-block', 'ratio', 0.5),
    written: '![Векторы][fig]\n',
    sameMeaning: false,
  },
  {
    name: 'a picture block by reference whose caption changed is written in full',
    source: '![Векторы][fig]\n\n[fig]: img/vectors.png\n',
    edit: setAttr('image-block', 'caption', 'Рис. 1'),
    written: '![Векторы](img/vectors.png "Рис. 1")\n',
  },
  {
    name: 'a matrix keeps its row separators',
    source: '$$\n\\begin{pmatrix} a \\\\ b \\end{pmatrix}\n$$\n',
    edit: typeAfter('\\\\ b', ' + c'),
    written: '$$\n\\begin{pmatrix} a \\\\ b + c \\end{pmatrix}\n$$\n',
  },
  {
    name: 'a formula begun on the opening line keeps that line',
    source: '$$ x + y\n= z\n$$\n',
    edit: typeAfter('= z', ' + 1'),
    written: '$$ x + y\n= z + 1\n$$\n',
  },
  {
    name: 'a formula begun right after the dollars stays so',
    source: '$$x + y\n$$\n',
    edit: typeAfter('x + y', ' = z'),
    written: '$$x + y = z\n$$\n',
  },
  {
    name: 'display dollars inside a paragraph stay display dollars',
    source: 'Сумма $$x+y$$ равна\n',
    edit: typeAfter('равна', ' нулю'),
    written: 'Сумма $$x+y$$ равна нулю\n',
  },
  {
    name: 'a formula written between lines keeps them as neighbours',
    source: '> text\n> $$\n> x\n> $$\n> more\n',
    edit: typeAfter('more', '!'),
    written: '> text\n> $$\n> x\n> $$\n> more!\n',
  },
  {
    name: 'a formula set apart by blank lines stays apart',
    source: '> text\n>\n> $$\n> x\n> $$\n>\n> more\n',
    edit: typeAfter('more', '!'),
    written: '> text\n>\n> $$\n> x\n> $$\n>\n> more!\n',
  },
  {
    name: 'a fence keeps the words after its language',
    source: '```js run\nlet a;\n```\n',
    edit: typeAfter('let a;', ' a = 1;'),
    written: '```js run\nlet a; a = 1;\n```\n',
  },
  {
    name: 'a fence keeps attributes in its info string',
    source: '```smart header="Пример: файл"\nx\n```\n',
    edit: typeAfter('x', 'y'),
    written: '```smart header="Пример: файл"\nxy\n```\n',
  },
  {
    name: 'a fence keeps a braced class list whole',
    source: '```{.python .input}\nprint(1)\n```\n',
    edit: typeAfter('print(1)', '\nprint(2)'),
    written: '```{.python .input}\nprint(1)\nprint(2)\n```\n',
  },
  {
    name: 'indented code stays indented',
    source: 'para\n\n    indented code\n    more\n',
    edit: typeAfter('more', '()'),
    written: 'para\n\n    indented code\n    more()\n',
  },
  {
    name: 'a tilde fence stays a tilde fence',
    source: '~~~python\nx = 1\n~~~\n',
    edit: typeAfter('x = 1', '0'),
    written: '~~~python\nx = 10\n~~~\n',
  },
  {
    name: 'a longer fence keeps its length',
    source: '````\ncode\n````\n',
    edit: typeAfter('code', '()'),
    written: '````\ncode()\n````\n',
  },
  {
    name: 'indented code that opens a footnote is fenced, its meaning kept',
    source: 'Text[^1].\n\n[^1]:\n        code\n    more\n',
    edit: typeAfter('code', '()'),
    written: 'Text[^1].\n\n[^1]: ```\n    code()\n    ```\n\n    more\n',
  },
];

describe('blocks written back after an edit', () => {
  it.each(rows)('$name', async ({ source, edit, written, sameMeaning = true }) => {
    const editor = await faithfulEditor(source);
    edit(editor.view);
    const markdown = editor.serialise();
    expect(markdown).toBe(written);
    if (sameMeaning) expect(editor.readsBack(markdown)).toBe(true);
  });

  it('keeps the formula layout through a second round', async () => {
    const source = 'text\n$$ a \\\\\nb\n$$\nmore\n';
    const first = await faithfulEditor(source);
    const again = await faithfulEditor(first.serialise());
    expect(again.serialise()).toBe(source);
  });
});

describe("the page's editor", () => {
  it('writes a changed picture with its description', async () => {
    const view = await editorWith('![Векторы](img/vectors.png)\n');
    let at = -1;
    view.state.doc.descendants((node, pos) => {
      if (node.type.name === 'image-block') at = pos;
    });
    view.dispatch(view.state.tr.setNodeAttribute(at, 'caption', 'Рис. 1'));
    expect(markdown()).toContain('![Векторы](img/vectors.png "Рис. 1")');
  });
});

// Escapes: the file's own stay, the writer's go where the text reads the
// same without them, and what would read differently stays escaped.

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

const rows: { name: string; source: string; edit: Edit; written: string }[] = [
  {
    name: 'brackets and dollars the file left bare stay bare',
    source: '[TOC] costs $5 and $10 a day.\n',
    edit: typeAfter('day', ' more'),
    written: '[TOC] costs $5 and $10 a day more.\n',
  },
  {
    name: "the file's own escapes stay",
    source: '\\[x] and \\*y\\* are literal, and so is \\$5 in this line.\n',
    edit: typeAfter('literal', ' text'),
    written: '\\[x] and \\*y\\* are literal text, and so is \\$5 in this line.\n',
  },
  {
    name: 'a typed heading mark is escaped',
    source: 'word\n',
    edit: typeAtStart('# '),
    written: '\\# word\n',
  },
  {
    name: 'typed stars stay literal, all of them escaped',
    source: 'x\n',
    edit: typeAfter('x', ' **b**'),
    written: 'x \\*\\*b\\*\\*\n',
  },
  {
    name: 'a typed entity name is escaped',
    source: 'x\n',
    edit: typeAfter('x', ' &copy; here'),
    written: 'x \\&copy; here\n',
  },
  {
    name: 'typed brackets stay escaped where the file defines that label',
    source: 'a\n\n[x]: /u\n',
    edit: typeAfter('a', ' [x]'),
    written: 'a \\[x]\n',
  },
  {
    name: 'typed brackets stay bare without such a definition',
    source: 'a\n\n[x]: /u\n',
    edit: typeAfter('a', ' [y]'),
    written: 'a [y]\n',
  },
  {
    name: 'an entity inside inline HTML stays',
    source: 'Press <kbd>&gt;</kbd> to go on.\n',
    edit: typeAfter('go on', ' now'),
    written: 'Press <kbd>&gt;</kbd> to go on now.\n',
  },
  {
    name: 'entities in text stay entities',
    source: 'AT&amp;T, 5&nbsp;km and &amp;copy; away\n',
    edit: typeAfter('away', ' today'),
    written: 'AT&amp;T, 5&nbsp;km and &amp;copy; away today\n',
  },
  {
    name: 'an entity a few letters from the edit stays an entity',
    source: 'x a&nbsp;b four more\n',
    edit: typeAfter('four', 's'),
    written: 'x a&nbsp;b fours more\n',
  },
  {
    name: 'dollars that are no formula keep their row separator',
    source: 'price $a \\\\ b$5 more\n',
    edit: typeAfter('more', ' here'),
    written: 'price $a \\\\ b$5 more here\n',
  },
  {
    name: 'an escaped backslash stays escaped, a bare one bare',
    source: 'rows a \\\\ b, path C:\\Users and more\n',
    edit: typeAfter('more', '!'),
    written: 'rows a \\\\ b, path C:\\Users and more!\n',
  },
  {
    name: 'underscores inside a word stay bare',
    source: 'snake_case_word here\n',
    edit: typeAfter('here', '!'),
    written: 'snake_case_word here!\n',
  },
  {
    name: 'an escaped pipe in a table stays',
    source: '| a\\|b | c |\n| - | - |\n| x | y |\n',
    edit: typeAfter('y', 'z'),
    written: '| a\\|b | c  |\n| ---- | -- |\n| x    | yz |\n',
  },
];

describe('escapes written back after an edit', () => {
  it.each(rows)('$name', async ({ source, edit, written }) => {
    const editor = await faithfulEditor(source);
    edit(editor.view);
    const markdown = editor.serialise();
    expect(markdown).toBe(written);
    expect(editor.readsBack(markdown)).toBe(true);
  });
});

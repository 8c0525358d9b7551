import './dom_stubs';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { DocumentEditor } from '../../../page/document/editor';
import { startEditor } from './editor_instance';
import { useFaithfulNodes } from '../../../page/document/markdown';
import { SourceDocument } from '../../../page/document/source_blocks';
import { useFastSyncPlugins } from '../../../page/document/sync_plugins';
import { Crepe, editorViewCtx, type Node } from '../workspace/kit';

let editor: DocumentEditor;

// Each fixture is its text cut into parts: the even parts lie between the
// blocks (blank lines, definitions and anything else the editor does not
// show), the odd parts are the top-level blocks in order.
const FIXTURES: [string, string[]][] = [
  [
    'list markers and continuations',
    ['', '- one\n- two\n  continued', '\n\n', '* star\n* list', '\n\n', '+ plus', '\n'],
  ],
  ['ordered lists with ) and repeated numbers', ['', '4) four\n5) five', '\n\n', '1. one\n1. again', '\n']],
  [
    'reference links and their definitions',
    [
      '',
      'See [the site][1] and [other].',
      '\n\n[1]: https://example.com "Title"\n\n',
      'More [text][1].',
      '\n\n[other]: <https://other.example>\n',
    ],
  ],
  [
    'escapes the kit would add',
    ['', '[TOC]', '\n\n', 'Costs $5 and $10, a_b_c, 1\\. not a list, \\*stars\\*', '\n'],
  ],
  [
    'fences and info strings',
    [
      '',
      '~~~\ntilde\n~~~',
      '\n\n',
      '````js run\nfour\n````',
      '\n\n',
      '```{.python .input}\nx = 1\n```',
      '\n',
    ],
  ],
  ['setext headings', ['', 'Title\n=====', '\n\n', 'Sub\n---', '\n\n', 'text', '\n']],
  ['thematic breaks', ['', 'above', '\n\n', '---', '\n\n', '___', '\n\n', 'below', '\n']],
  ['a padded table', ['', '| a   | b |\n|:----|--:|\n| 1   | 22 |', '\n\n', 'after', '\n']],
  [
    'hard breaks and trailing spaces',
    ['', 'two spaces  \nbreak and\\\nbackslash', '\n\n', 'trailing   ', '\n'],
  ],
  [
    'inline and block HTML with entities',
    [
      '',
      'Use <code>&gt;</code> and &amp; and&nbsp;this',
      '\n\n',
      '<div align="center">\n  <b>x</b>\n</div>',
      '\n\n',
      '<!-- a comment -->',
      '\n\n',
      'end',
      '\n',
    ],
  ],
  ['display and inline math', ['', '$$\nx \\\\ y\n$$', '\n\n', 'Inline $a+b$ here', '\n']],
  ['CRLF line ends', ['', '# Title', '\r\n\r\n', '- a\r\n- b', '\r\n\r\n', 'para\r\nsecond line', '\r\n']],
  ['no final line feed', ['', '# T', '\n\n', 'last', '']],
  ['a byte-order mark and front matter', ['\uFEFF---\ntitle: x\n---\n', '# After', '\n\n', 'para', '\n']],
  ['tabs', ['', '-\tTab item\n-\tsecond', '\n\n', 'para\twith\ttabs', '\n\n', '\tindented code', '\n']],
  ['runs of blank lines', ['\n\n', 'first', '\n\n\n\n', 'second', '\n\n\n']],
  ['pictures', ['', '![Векторы](img/vectors.png)', '\n\n', 'text ![inline](a.png "t") here', '\n']],
  ['quotes and nested lists', ['', '> quote\n> more', '\n\n', '1. a\n   - nested\n   - list\n2. b', '\n']],
  ['footnotes', ['', 'Text[^1] here.', '\n\n', '[^1]: The note.', '\n']],
  ['emphasis markers', ['', '_under_ and __strong__ and *foo **bar *baz* bim** bop*', '\n']],
  ['autolinks', ['', 'Visit https://example.com or <https://x.y> now.', '\n']],
];

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function view() {
  const current = editor.view;
  if (!current) throw new Error('no editor view');
  return current;
}

/** The position of the first character of text inside top-level block `index`, if any. */
function firstTextIn(index: number): number | null {
  const doc = view().state.doc;
  let offset = 0;
  for (let i = 0; i < index; i++) offset += doc.child(i).nodeSize;
  let found: number | null = null;
  doc.child(index).descendants((node, pos) => {
    if (found === null && node.isText) found = offset + 1 + pos;
    return found === null;
  });
  return found;
}

/** The top-level blocks of the editor, without the kit's empty paragraph at the end. */
function blockCount(): number {
  const doc = view().state.doc;
  const last = doc.lastChild;
  return last && last.type.name === 'paragraph' && last.content.size === 0
    ? doc.childCount - 1
    : doc.childCount;
}

beforeAll(async () => {
  const root = document.createElement('div');
  document.body.append(root);
  editor = await startEditor(root, () => undefined);
});

afterEach(() => settle(250));

describe('a file opened and saved without an edit', () => {
  it.each(FIXTURES)('%s: comes back byte for byte and is not dirty', async (_name, parts) => {
    const text = parts.join('');
    await editor.load(text);
    expect(editor.fullMarkdown()).toBe(text);
    // A click or a key that changes nothing runs the kit's delayed updates.
    view().dispatch(view().state.tr.setMeta('quiltpad-test', true));
    await settle(250);
    expect(editor.fullMarkdown()).toBe(text);
    expect(editor.differsFromBaseline()).toBe(false);
  });

  it.each(FIXTURES)('%s: shows the document the kit builds from the text', async (_name, parts) => {
    const text = parts.join('').replace(/^\uFEFF?---\n[\s\S]*?\n---\n/, '');
    await editor.load(text);
    const root = document.createElement('div');
    document.body.append(root);
    const kit = new Crepe({ root, defaultValue: text });
    useFaithfulNodes(kit.editor);
    await useFastSyncPlugins(kit.editor);
    await kit.create();
    const kitDoc: Node = kit.editor.action((ctx) => ctx.get(editorViewCtx).state.doc);
    expect(view().state.doc.toJSON()).toEqual(kitDoc.toJSON());
    await kit.destroy();
    root.remove();
  });
});

describe('a file with one word typed into one block', () => {
  it.each(FIXTURES)('%s: changes that block only', async (_name, parts) => {
    const text = parts.join('');
    await editor.load(text);
    const blocks = blockCount();
    expect(blocks).toBe((parts.length - 1) / 2);
    for (let k = 0; k < blocks; k++) {
      await editor.load(text);
      const at = firstTextIn(k);
      if (at === null) continue;
      view().dispatch(view().state.tr.insertText('zz', at));
      const saved = editor.fullMarkdown();
      const context = `block ${k} of ${JSON.stringify(text)}: ${JSON.stringify(saved)}`;
      expect(saved.startsWith(parts.slice(0, 2 * k + 1).join('')), context).toBe(true);
      expect(saved.endsWith(parts.slice(2 * k + 2).join('')), context).toBe(true);
      expect(saved, context).toContain('zz');
      expect(editor.differsFromBaseline()).toBe(true);
    }
  });
});

describe('edits across blocks', () => {
  const text = '# Intro\n\nfirst  \nline\n\n[a]: https://a.example\n\nsecond [x][a]\n\n* one\n* two\n';

  it('keeps the definitions next to a deleted block and the separators around it', async () => {
    await editor.load(text);
    const doc = view().state.doc;
    const from = doc.child(0).nodeSize;
    view().dispatch(view().state.tr.delete(from, from + doc.child(1).nodeSize));
    expect(editor.fullMarkdown()).toBe(
      '# Intro\n\n[a]: https://a.example\n\nsecond [x][a]\n\n* one\n* two\n',
    );
  });

  it('comes back byte for byte after an undone edit', async () => {
    await editor.load(text);
    view().dispatch(view().state.tr.insertText('zz', firstTextIn(1)!));
    await settle(250);
    expect(editor.fullMarkdown()).not.toBe(text);
    editor.runCommand('Undo');
    expect(editor.fullMarkdown()).toBe(text);
    expect(editor.differsFromBaseline()).toBe(false);
  });

  it('writes a new block after the last one with the file’s separators', async () => {
    await editor.load('one\n\ntwo');
    const end = view().state.doc.content.size;
    const paragraph = view().state.schema.nodes.paragraph!.create(null, view().state.schema.text('three'));
    view().dispatch(view().state.tr.insert(end, paragraph));
    expect(editor.fullMarkdown()).toBe('one\n\ntwo\n\nthree');
  });

  it('keeps a heading whose id the kit renumbers after a new heading of the same text', async () => {
    await editor.load('para\n\nIntro\n=====\n');
    const heading = view().state.schema.nodes.heading!.create(
      { level: 2 },
      view().state.schema.text('Intro'),
    );
    view().dispatch(view().state.tr.insert(0, heading));
    await settle(50);
    expect(editor.fullMarkdown()).toBe('Intro\n-----\n\npara\n\nIntro\n=====\n');
  });

  it('keeps the text of a block moved elsewhere', async () => {
    await editor.load('* a\n* b\n\n__p__\n\nend\n');
    const doc = view().state.doc;
    const list = doc.child(0);
    const tr = view().state.tr.delete(0, list.nodeSize);
    tr.insert(tr.doc.child(0).nodeSize + tr.doc.child(1).nodeSize, list);
    view().dispatch(tr);
    expect(editor.fullMarkdown()).toBe('__p__\n\nend\n\n* a\n* b\n');
  });

  it('keeps two lists apart that come to stand next to each other', async () => {
    await editor.load('- a\n\np\n\n- b\n');
    const doc = view().state.doc;
    const from = doc.child(0).nodeSize;
    view().dispatch(view().state.tr.delete(from, from + doc.child(1).nodeSize));
    expect(editor.fullMarkdown()).toBe('- a\n\n* b\n');

    await editor.load('1. a\n\np\n');
    const { schema } = view().state;
    const list = schema.nodes.ordered_list!.create(null, [
      schema.nodes.list_item!.create(null, [schema.nodes.paragraph!.create(null, schema.text('new'))]),
    ]);
    const at = view().state.doc.child(0).nodeSize;
    view().dispatch(view().state.tr.replaceWith(at, at + view().state.doc.child(1).nodeSize, list));
    expect(editor.fullMarkdown()).toBe('1. a\n\n1) new\n');
  });

  it('writes nothing for empty paragraphs', async () => {
    await editor.load('a\n\nb\n');
    const empty = view().state.schema.nodes.paragraph!.create();
    view().dispatch(view().state.tr.insert(view().state.doc.child(0).nodeSize, [empty, empty.copy()]));
    expect(editor.fullMarkdown()).toBe('a\n\nb\n');
  });

  it('does not join a paragraph to a block of another kind that took a tight neighbour’s place', async () => {
    await editor.load('# Head\ntext\n');
    const { schema } = view().state;
    const heading = view().state.doc.child(0);
    view().dispatch(view().state.tr.setNodeMarkup(0, schema.nodes.paragraph, {}));
    expect(heading.textContent).toBe('Head');
    expect(editor.fullMarkdown()).toBe('Head\n\ntext\n');
  });
});

describe('a fault in keeping the file’s text', () => {
  it('still lets the document be saved, as the kit writes it', async () => {
    await editor.load('# T\n\npara\n');
    const failing = vi.spyOn(SourceDocument.prototype, 'markdown').mockImplementation(() => {
      throw new Error('broken');
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      view().dispatch(view().state.tr.insertText('zz', firstTextIn(1)!));
      expect(editor.fullMarkdown()).toBe('# T\n\nzzpara\n');
      expect(editor.differsFromBaseline()).toBe(true);
      expect(errors).toHaveBeenCalled();
    } finally {
      failing.mockRestore();
      errors.mockRestore();
    }
  });
});

describe('a fault in counting the file’s text', () => {
  it('counts the whole text and keeps writing the file’s own', async () => {
    await editor.load('T\n=\n\npara\n');
    const failing = vi.spyOn(SourceDocument.prototype, 'counts').mockImplementation(() => {
      throw new Error('broken');
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      view().dispatch(view().state.tr.insertText('zz ', firstTextIn(1)!));
      expect(editor.textCounts()).toEqual({ words: 4, chars: 'T\n=\n\nzz para\n'.length });
      expect(editor.fullMarkdown()).toBe('T\n=\n\nzz para\n');
      expect(errors).toHaveBeenCalled();
    } finally {
      failing.mockRestore();
      errors.mockRestore();
    }
  });
});

describe('a changed block written in the file’s style', () => {
  type Edit = (v: ReturnType<typeof view>) => void;
  const typeInto =
    (block: number): Edit =>
    (v) =>
      v.dispatch(v.state.tr.insertText('zz', firstTextIn(block)!));
  const append =
    (make: (schema: ReturnType<typeof view>['state']['schema']) => Node): Edit =>
    (v) =>
      v.dispatch(v.state.tr.insert(v.state.doc.content.size, make(v.state.schema)));
  const paragraph = (schema: ReturnType<typeof view>['state']['schema'], ...content: Node[]) =>
    schema.nodes.paragraph!.create(null, content);

  const CASES: [string, string, Edit, string][] = [
    ['a list of - items', 'p\n\n- a\n- b\n', typeInto(1), 'p\n\n- zza\n- b\n'],
    [
      'a new list in a file of - lists',
      '- a\n\np\n',
      append((s) =>
        s.nodes.bullet_list!.create(null, [s.nodes.list_item!.create(null, [paragraph(s, s.text('new'))])]),
      ),
      '- a\n\np\n\n- new\n',
    ],
    ['an ordered list with )', '4) four\n5) five\n', typeInto(0), '4) zzfour\n5) five\n'],
    [
      'new emphasis in a file of _ emphasis',
      '_a_ text\n',
      append((s) => paragraph(s, s.text('b', [s.marks.emphasis!.create()]))),
      '_a_ text\n\n_b_\n',
    ],
    [
      'new strong in a file of __ strong',
      '__a__ text\n',
      append((s) => paragraph(s, s.text('b', [s.marks.strong!.create()]))),
      '__a__ text\n\n__b__\n',
    ],
    [
      'a new code block in a file of ~~~ fences',
      '~~~\nx\n~~~\n',
      append((s) => s.nodes.code_block!.create({ language: 'js' }, s.text('y'))),
      '~~~\nx\n~~~\n\n~~~js\ny\n~~~\n',
    ],
    [
      'a new thematic break in a file of ___ breaks',
      'a\n\n___\n\nb\n',
      append((s) => s.nodes.hr!.create()),
      'a\n\n___\n\nb\n\n___\n',
    ],
    [
      'a new heading in a file of setext headings',
      'Top\n===\n',
      append((s) => s.nodes.heading!.create({ level: 2 }, s.text('Sub'))),
      'Top\n===\n\nSub\n---\n',
    ],
    [
      'a paragraph with two-space hard breaks',
      'a  \nb\n\nc\\\nd  \ne\n',
      typeInto(0),
      'zza  \nb\n\nc\\\nd  \ne\n',
    ],
    ['a paragraph in a CRLF file', 'a\r\nb\r\n\r\nc\r\n', typeInto(0), 'zza\r\nb\r\n\r\nc\r\n'],
    [
      'a * list among - lists',
      '- a\n\np\n\n* b\n\nq\n\n- c\n',
      typeInto(2),
      '- a\n\np\n\n* zzb\n\nq\n\n- c\n',
    ],
  ];

  it.each(CASES)('%s', async (_name, text, edit, expected) => {
    await editor.load(text);
    edit(view());
    expect(editor.fullMarkdown()).toBe(expected);
  });
});

describe('an edited block keeps the file’s text around the edit', () => {
  /** Types "zz" before the first occurrence of `word` in the document. */
  const typeBefore = (word: string) => {
    let at = -1;
    view().state.doc.descendants((node, pos) => {
      if (at < 0 && node.isText && node.text!.includes(word)) at = pos + node.text!.indexOf(word);
      return at < 0;
    });
    view().dispatch(view().state.tr.insertText('zz', at));
  };

  const CASES: [string, string, string, string][] = [
    [
      'a reference link',
      'See [the site][1] and more.\n\n[1]: https://example.com\n',
      'more',
      'See [the site][1] and zzmore.\n\n[1]: https://example.com\n',
    ],
    ['escapes and dollars', 'Costs $5, [TOC], a\\_b and x.\n', 'x.', 'Costs $5, [TOC], a\\_b and zzx.\n'],
    [
      'a padded table',
      '| a   | b  |\n|:----|---:|\n| 1   | 22 |\n| 3   | 4  |\n',
      '4',
      '| a   | b  |\n|:----|---:|\n| 1   | 22 |\n| 3   | zz4  |\n',
    ],
    ['a list with a lazy line', '* one\n* two\nlazy\n* three\n', 'three', '* one\n* two\nlazy\n* zzthree\n'],
    ['a four-backtick fence', '````\ncode\n````\n', 'code', '````\nzzcode\n````\n'],
    ['a setext heading', 'Title\n=====\n\nSub\n---\n', 'Sub', 'Title\n=====\n\nzzSub\n---\n'],
    ['a two-space hard break', 'a  \nb and c\n', 'c', 'a  \nb and zzc\n'],
    ['an entity in inline HTML', 'Use <code>&gt;</code> and x\n', 'x', 'Use <code>&gt;</code> and zzx\n'],
    ['mixed emphasis marks', '*a* and _b_ x\n', 'x', '*a* and _b_ zzx\n'],
    ['a reference in a CRLF file', 'See [a][1] x\r\n\r\n[1]: u\r\n', 'x', 'See [a][1] zzx\r\n\r\n[1]: u\r\n'],
    [
      'a code block in a CRLF file',
      'p\r\n\r\n```\r\nx = 1\r\ny = 2\r\n```\r\n',
      'y',
      'p\r\n\r\n```\r\nx = 1\r\nzzy = 2\r\n```\r\n',
    ],
    [
      'an indented list with wrapped items',
      '  * one\n    more\n\n  * two\n',
      'two',
      '  * one\n    more\n\n  * zztwo\n',
    ],
    [
      'a padded table whose column grows',
      '|  name  |  n  |\n|--------|:---:|\n|  a     |  1  |\n',
      'name',
      '| zzname  |  n  |\n|--------|:---:|\n|  a     |  1  |\n',
    ],
  ];

  it.each(CASES)('%s', async (_name, text, word, expected) => {
    await editor.load(text);
    typeBefore(word);
    expect(editor.fullMarkdown()).toBe(expected);
  });
});

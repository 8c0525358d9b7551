import { beforeAll, describe, expect, it } from 'vitest';
import { mountPage, showDocument } from '../find_fixture';
import {
  documentMatches,
  findMatches,
  flattenDocument,
  foldCase,
  matchHolds,
} from '../../../../page/document/find/query';

beforeAll(() => mountPage());

describe('findMatches', () => {
  it.each([
    ['empty query', 'abc', '', false, []],
    ['leftmost of overlapping candidates', 'aaa', 'aa', false, [[0, 2]]],
    [
      'every occurrence, non-overlapping',
      'aaaa',
      'aa',
      false,
      [
        [0, 2],
        [2, 4],
      ],
    ],
    [
      'case ignored',
      'Word word WORD',
      'Word',
      false,
      [
        [0, 4],
        [5, 9],
        [10, 14],
      ],
    ],
    ['case matched', 'Word word WORD', 'Word', true, [[0, 4]]],
    [
      'Cyrillic, case ignored',
      'план и ПЛАН',
      'ПЛАН',
      false,
      [
        [0, 4],
        [7, 11],
      ],
    ],
    ['no occurrence', 'abc', 'x', false, []],
  ])('%s', (_name, text, query, matchCase, expected) => {
    expect(findMatches(text, query, matchCase).map((m) => [m.from, m.to])).toEqual(expected);
  });

  it('keeps offsets when a character would grow in lower case', () => {
    // "İ" lower-cases to two units; folding must not shift what follows it.
    expect(foldCase('İx').length).toBe(2);
    const text = 'İİ plan';
    expect(findMatches(text, 'PLAN', false)).toEqual([{ from: 3, to: 7 }]);
  });

  it('folds a capital sigma the same wherever it stands', () => {
    const text = 'ΟΔΟΣΟ';
    const [match] = findMatches(text, 'οδοσ', false);
    expect(match).toEqual({ from: 0, to: 4 });
    expect(foldCase(text.slice(0, 4))).toBe(foldCase('οδοσ'));
  });
});

describe('the flattened text', () => {
  it('maps every character back to its document position', async () => {
    const view = await showDocument(
      'Intro **bold** and [link](http://x) `code`\n\n- one\n- two\n\n```js\nlet a = 1;\n```\n\nline one  \nline two\n',
    );
    const doc = view.state.doc;
    const { text, positions } = flattenDocument(doc);
    expect(positions).toHaveLength(text.length);
    expect(text).toBe('Intro bold and link code\n\n\none\n\ntwo\nlet a = 1;\nline one\nline two');
    for (let i = 0; i < text.length; i++) {
      if (text[i] === '\n') expect(doc.nodeAt(positions[i])?.isText).toBe(false);
      else expect(doc.textBetween(positions[i], positions[i] + 1)).toBe(text[i]);
    }
  });

  it.each([
    ['a bold piece and a plain one', '**a**b\n', 'ab', 1],
    ['two paragraphs', 'one\n\ntwo\n', 'onetwo', 0],
    ['the end of one paragraph and the start of the next', 'one\n\ntwo\n', 'et', 0],
    ['a code block', 'text\n\n```\nplan here\n```\n', 'plan', 1],
    ['both sides of a hard break', 'ab  \ncd\n', 'bc', 0],
    ['Markdown syntax characters', '**bold** _em_\n', '*', 0],
  ])('%s', async (_name, markdown, query, count) => {
    const view = await showDocument(markdown);
    const matches = documentMatches(view.state.doc, query, false);
    expect(matches).toHaveLength(count);
    for (const match of matches) {
      expect(view.state.doc.textBetween(match.docFrom, match.docTo, '\n')).toBe(query);
    }
  });

  it('gives a match across formatting the range of all its pieces', async () => {
    const view = await showDocument('x **a**b y\n');
    const [match] = documentMatches(view.state.doc, 'ab', false);
    const marks: string[] = [];
    view.state.doc.nodesBetween(match.docFrom, match.docTo, (node) => {
      if (node.isText) marks.push(node.marks.map((m) => m.type.name).join() || 'plain');
    });
    expect(marks).toEqual(['strong', 'plain']);
  });
});

describe('checking a match before replacing', () => {
  it('holds while the text is there and fails once it moved or changed', async () => {
    const view = await showDocument('one Cat two\n');
    const [match] = documentMatches(view.state.doc, 'cat', false);
    expect(matchHolds(view.state.doc, match, 'cat', false)).toBe(true);
    expect(matchHolds(view.state.doc, match, 'cat', true)).toBe(false);
    expect(matchHolds(view.state.doc, match, 'Cat', true)).toBe(true);

    view.dispatch(view.state.tr.insertText('x', 1));
    expect(matchHolds(view.state.doc, match, 'cat', false)).toBe(false);
  });

  it('fails for a range outside the document', async () => {
    const view = await showDocument('short\n');
    const size = view.state.doc.content.size;
    const match = { from: 0, to: 3, docFrom: size - 1, docTo: size + 2 };
    expect(matchHolds(view.state.doc, match, 'abc', false)).toBe(false);
  });
});

describe('the matches after edits', () => {
  // What a search of the whole flat text finds: the matches the blocks keep must add up to it.
  const wholeSearch = (doc: Parameters<typeof flattenDocument>[0], query: string, matchCase: boolean) => {
    const { text, positions } = flattenDocument(doc);
    return findMatches(text, query, matchCase).map(({ from, to }) => ({
      from,
      to,
      docFrom: positions[from],
      docTo: positions[to - 1]! + 1,
    }));
  };

  it.each([
    ['a word in several blocks', 'ab', false],
    ['a word with its case', 'Ab', true],
    ['a single letter', 'b', false],
  ])('are those of the whole document: %s', async (_name, query, matchCase) => {
    const view = await showDocument('Ab ab\n\n- ab\n- xab\n\n> ab\n\n```\nab\n```\n\nlast ab\n');
    const edits: [string, (tr: typeof view.state.tr) => unknown][] = [
      ['type into the first block', (tr) => tr.insertText('ab', 1)],
      ['type into the list', (tr) => tr.insertText('AB', 12)],
      ['delete the first block', (tr) => tr.delete(0, view.state.doc.child(0).nodeSize)],
      ['split a block', (tr) => tr.split(3)],
      ['empty the document’s start', (tr) => tr.delete(1, 3)],
    ];
    expect(documentMatches(view.state.doc, query, matchCase)).toEqual(
      wholeSearch(view.state.doc, query, matchCase),
    );
    for (const [edit, apply] of edits) {
      const tr = view.state.tr;
      apply(tr);
      view.dispatch(tr);
      expect(documentMatches(view.state.doc, query, matchCase), edit).toEqual(
        wholeSearch(view.state.doc, query, matchCase),
      );
    }
    // The other switch and another query over the same blocks.
    expect(documentMatches(view.state.doc, query, !matchCase)).toEqual(
      wholeSearch(view.state.doc, query, !matchCase),
    );
    expect(documentMatches(view.state.doc, 'x', matchCase)).toEqual(
      wholeSearch(view.state.doc, 'x', matchCase),
    );
  });
});

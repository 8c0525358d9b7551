// The find state lives in each editor state: documents keep their own matches,
// and the matches follow a document's edits only while asked to.

import { beforeAll, describe, expect, it } from 'vitest';
import { mountPage, showDocument } from '../find_fixture';
import {
  clearMatches,
  findPlugin,
  findStateOf,
  followDocument,
  replaceAll,
  searchDocument,
  stepMatch,
} from '../../../../page/document/find';
import {
  EditorState,
  type Command,
  type Transaction,
} from '../../../../page/node_modules/@milkdown/kit/lib/prose/state.js';

beforeAll(() => mountPage());

/** A bare editor state with the find plugin, and a way to run commands on it. */
async function documentWith(markdown: string) {
  const view = await showDocument(markdown);
  let state = EditorState.create({ doc: view.state.doc, plugins: [findPlugin] });
  const transactions: Transaction[] = [];
  return {
    get state() {
      return state;
    },
    run(command: Command): boolean {
      return command(state, (tr) => {
        transactions.push(tr);
        state = state.apply(tr);
      });
    },
    edit(change: (tr: Transaction) => void): void {
      const tr = state.tr;
      change(tr);
      state = state.apply(tr);
    },
    text: () => state.doc.textBetween(0, state.doc.content.size, '\n'),
    found: () => findStateOf(state).matches.map((m) => state.doc.textBetween(m.docFrom, m.docTo)),
    transactions,
  };
}

const request = (query: string, follow = true) => ({ query, matchCase: false, follow });

it('keeps the matches and the current one of each document apart', async () => {
  const one = await documentWith('cat and cat\n');
  const two = await documentWith('a cat\n');
  one.run(searchDocument(request('cat')));
  one.run(stepMatch(1));
  expect(findStateOf(one.state)).toMatchObject({ current: 1, query: 'cat' });
  expect(findStateOf(two.state).matches).toEqual([]);
  two.run(searchDocument(request('a')));
  expect(two.found()).toEqual(['a', 'a']);
  expect(one.found()).toEqual(['cat', 'cat']);
  expect(findStateOf(one.state).current).toBe(1);
});

it('finds again after every edit while following, and keeps the old ranges otherwise', async () => {
  const doc = await documentWith('cat cat\n');
  doc.run(searchDocument(request('cat')));
  doc.run(stepMatch(1));
  doc.edit((tr) => tr.insertText('cat ', 1));
  expect(doc.found()).toEqual(['cat', 'cat', 'cat']);
  expect(findStateOf(doc.state).current).toBe(0);

  doc.run(followDocument(false));
  const before = findStateOf(doc.state).matches;
  doc.edit((tr) => tr.insertText('x', 1));
  expect(findStateOf(doc.state).matches).toBe(before);

  doc.run(clearMatches);
  doc.edit((tr) => tr.insertText('cat', 1));
  expect(findStateOf(doc.state).matches).toEqual([]);
});

it.each([
  ['no matches', 'dog', false],
  ['a match that went stale', 'cat', true],
])('replaces nothing with %s', async (_name, query, stale) => {
  const doc = await documentWith('cat cat\n');
  doc.run(searchDocument(request(query, false)));
  if (stale) doc.edit((tr) => tr.insertText('x', 2));
  const text = doc.text();
  const count = doc.transactions.length;
  doc.run(replaceAll(request(query, false), 'bird'));
  expect(doc.text()).toBe(text);
  // A stale match is searched for again, so the user sees where the query is now.
  expect(doc.transactions.length - count).toBe(stale ? 1 : 0);
  if (stale) expect(doc.found()).toEqual(['cat']);
});

describe('the highlights of matches that follow the edits', () => {
  /** Each match's range, the current one marked, as the find state lists them. */
  const expected = (state: EditorState) => {
    const { matches, current } = findStateOf(state);
    return matches.map((m, i) => [m.docFrom, m.docTo, i === current]);
  };
  /** What is drawn: each highlight's range, the current one marked. */
  const drawn = (state: EditorState) =>
    findStateOf(state)
      .decorations.find()
      .sort((a, b) => a.from - b.from)
      .map((d) => [d.from, d.to, (d.spec as { current: boolean }).current]);

  type Edit = [string, (tr: Transaction, state: EditorState) => unknown];
  const para = (state: EditorState, index: number) => {
    let at = 0;
    state.doc.forEach((_node, offset, i) => {
      if (i === index) at = offset;
    });
    return at;
  };
  const edits: Edit[] = [
    ['type a match into a paragraph', (tr, s) => tr.insertText('ab ', para(s, 0) + 1)],
    ['type inside a match', (tr, s) => tr.insertText('x', para(s, 0) + 2)],
    ['step on, then type elsewhere', (tr, s) => tr.insertText('ab', para(s, 2) + 1)],
    ['join two blocks', (tr, s) => tr.delete(para(s, 1) - 1, para(s, 1) + 1)],
    ['split a block inside a match', (tr, s) => tr.split(para(s, 1) + 2)],
    [
      'make a match bold',
      (tr, s) => tr.addMark(para(s, 0) + 1, para(s, 0) + 6, s.schema.marks.strong.create()),
    ],
    [
      'replace a block by a copy of itself',
      (tr, s) => tr.replaceWith(para(s, 0), para(s, 1), s.doc.child(0).copy(s.doc.child(0).content)),
    ],
    [
      'turn a block into a heading',
      (tr, s) => tr.setBlockType(para(s, 1) + 1, para(s, 1) + 1, s.schema.nodes.heading, { level: 2 }),
    ],
    [
      'several steps at once',
      (tr, s) => tr.insertText('ab', para(s, 3) + 1).insertText('AB', para(s, 0) + 1),
    ],
    ['delete the first block', (tr, s) => tr.delete(0, s.doc.child(0).nodeSize)],
    [
      'add a block at the end',
      (tr, s) => tr.insert(s.doc.content.size, s.schema.nodes.paragraph.create(null, s.schema.text('ab ab'))),
    ],
    ['delete everything', (tr, s) => tr.delete(0, s.doc.content.size)],
  ];

  it('are drawn as a fresh search would draw them after every kind of edit', async () => {
    const doc = await documentWith(
      'ab cd ab\n\nx ab\n\n> ab in a quote\n\n- ab\n- item ab\n\n```\nab code\n```\n\nlast ab\n',
    );
    doc.run(searchDocument(request('ab')));
    expect(drawn(doc.state)).toEqual(expected(doc.state));
    for (const [name, change] of edits) {
      if (name.startsWith('step on')) doc.run(stepMatch(1));
      doc.edit((tr) => change(tr, doc.state));
      expect(drawn(doc.state), name).toEqual(expected(doc.state));
    }
  });
});

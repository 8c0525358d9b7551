// The find state lives in each editor state: documents keep their own matches,
// and the matches follow a document's edits only while asked to.

import { beforeAll, expect, it } from 'vitest';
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

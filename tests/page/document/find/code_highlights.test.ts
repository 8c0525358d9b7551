// Matches inside a code block are drawn by the block's own code editor: those
// of a block in view at once, those of a block that comes into view later as
// soon as its code editor is placed, and none once the matches are gone.

import { bringIntoView } from '../visibility_control';
import { beforeAll, expect, it } from 'vitest';
import { byId, mountPage, showDocument, sleep } from '../find_fixture';
import { clearMatches, searchDocument, stepMatch } from '../../../../page/document/find';
import type { Command } from '../../../../page/node_modules/@milkdown/kit/lib/prose/state.js';

beforeAll(() => mountPage());

const frame = () => new Promise((done) => requestAnimationFrame(done));

/** The highlighted pieces inside code editors; the current match's in brackets. */
function codeHighlights(): string[] {
  return [...byId('editor').querySelectorAll('.cm-editor .find-match, .cm-editor .find-match-current')].map(
    (e) => (e.classList.contains('find-match-current') ? `[${e.textContent}]` : (e.textContent ?? '')),
  );
}

it('hands the matches to a code editor placed later, follows the current one, and clears them', async () => {
  const view = await showDocument('plan\n\n```\nplan one\nthe plan\n```\n\nplan\n');
  const run = (command: Command) => command(view.state, view.dispatch);
  run(searchDocument({ query: 'plan', matchCase: false, follow: true }));
  expect(codeHighlights()).toEqual([]); // the block shows its stand-in

  bringIntoView(byId('editor').querySelector('.milkdown-code-block')!);
  await sleep(0);
  await frame();
  expect(codeHighlights()).toEqual(['plan', 'plan']);

  run(stepMatch(1));
  await sleep(0);
  expect(codeHighlights()).toEqual(['[plan]', 'plan']);

  // An edit inside the block finds the matches again there too.
  const blockStart = view.state.doc.child(0).nodeSize + 1;
  view.dispatch(view.state.tr.insertText('plan ', blockStart));
  await sleep(0);
  expect(codeHighlights()).toEqual(['plan', 'plan', 'plan']);

  run(clearMatches);
  await sleep(0);
  expect(codeHighlights()).toEqual([]);
});

it.each([
  ['in a list item', '- plan\n\n  ```\n  a plan\n  ```\n- plan\n'],
  ['in a quote', '> plan\n>\n> ```\n> a plan\n> ```\n\nplan\n'],
  ['after another code block', '```\nplan\n```\n\n```\na plan\n```\n\nplan\n'],
])('draws the matches of a code block %s in its code editor', async (_name, markdown) => {
  const view = await showDocument(markdown);
  const blocks = [...byId('editor').querySelectorAll('.milkdown-code-block')];
  for (const block of blocks) bringIntoView(block);
  await sleep(0);
  searchDocument({ query: 'plan', matchCase: false, follow: true })(view.state, view.dispatch);
  await sleep(0);
  const inCode = blocks.length === 2 ? ['[plan]', 'plan'] : ['plan'];
  expect(codeHighlights()).toEqual(inCode);
});

// Benchmark run through bench/find-typing: what the find highlights cost per
// change of a 5 MB document while the find panel is open (the matches follow
// the document), in the page's own editor (jsdom, no window): the find state
// kept from the blocks a change touched, against finding every match and
// drawing every highlight afresh. Prints medians with their ranges; asserts
// nothing.

import '../tests/page/document/dom_stubs';
import { it } from 'vitest';
import type { Node } from '../page/node_modules/@milkdown/kit/lib/prose/model.js';
import { EditorState, type Transaction } from '../page/node_modules/@milkdown/kit/lib/prose/state.js';
import { getEditorView, initEditor, loadMarkdown } from '../page/document/editor';
import { findPlugin, findStateOf, searchDocument, stepMatch } from '../page/document/find';
import { drawMatches } from '../page/document/find/highlights';
import { documentMatches } from '../page/document/find/query';
import { markdownDocument } from './documents';
import { loadLine, printTable, summary } from './stats';

const runs = Number(/--runs=(\d+)/.exec(process.env.FIND_ARGS ?? '')?.[1] ?? 20);
/** Searching afresh takes seconds with the most matches: fewer runs of it. */
const afreshRuns = Math.min(runs, 3);

/** Positions inside the document's paragraphs, in document order. */
function inParagraphs(doc: Node): number[] {
  const found: number[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'paragraph' && node.content.size > 1) found.push(pos + 2);
    return !node.isTextblock;
  });
  return found;
}

const time = (work: () => void): number => {
  const t0 = performance.now();
  work();
  return performance.now() - t0;
};

it('measures the find highlights on a 5 MB document', async () => {
  const root = document.createElement('div');
  document.body.append(root);
  await initEditor(root, () => undefined);
  await loadMarkdown(markdownDocument(5 * 1024 * 1024, 'Find', 5));
  const doc = getEditorView()!.state.doc;
  const places = inParagraphs(doc);
  const rows: string[][] = [['query', 'matches', 'change', 'where', 'kept, ms', 'afresh, ms']];
  for (const query of ['е', 'задача', 'zzqx']) {
    let searched: EditorState | null = null;
    const bare = EditorState.create({ doc, plugins: [findPlugin] });
    searchDocument({ query, matchCase: false, follow: true })(bare, (tr) => (searched = bare.apply(tr)));
    const state = searched!;
    const count = findStateOf(state).matches.length;
    const afresh = (tr: Transaction) => () => {
      const matches = documentMatches(tr.doc, query, false);
      drawMatches(tr.doc, matches, 0);
    };
    const changes: [string, (at: number) => Transaction][] = [
      ['a key', (at) => state.tr.insertText('x', at)],
      ['Enter', (at) => state.tr.split(at)],
    ];
    for (const [change, make] of changes) {
      for (const [where, at] of [
        ['start', places[1]!],
        ['middle', places[places.length >> 1]!],
        ['end', places[places.length - 2]!],
      ] as const) {
        const tr = make(at);
        const kept: number[] = [];
        const whole: number[] = [];
        for (let run = 0; run < runs; run++) kept.push(time(() => state.apply(tr)));
        for (let run = 0; run < afreshRuns; run++) whole.push(time(afresh(tr)));
        rows.push([query, String(count), change, where, summary(kept, 2), summary(whole, 1)]);
      }
    }
    if (count > 1) {
      const steps: number[] = [];
      const whole: number[] = [];
      for (let run = 0; run < runs; run++)
        steps.push(time(() => stepMatch(1)(state, (tr) => state.apply(tr))));
      for (let run = 0; run < afreshRuns; run++)
        whole.push(time(() => drawMatches(state.doc, findStateOf(state).matches, 1)));
      rows.push([query, String(count), 'next match', '', summary(steps, 2), summary(whole, 1)]);
    }
  }
  console.log(
    `\n5 MB document: ${doc.childCount} top-level blocks, ${runs} runs (afresh ${afreshRuns}), ${loadLine()}\n`,
  );
  printTable(rows);
});

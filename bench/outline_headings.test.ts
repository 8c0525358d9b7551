// Benchmark run through bench/outline-headings: what the outline's heading
// list costs per change of a 5 MB document in the page's own editor (jsdom,
// no window): kept from the ranges the change's steps replaced, kept by
// comparing the two documents, and read afresh as a whole walk would.
// Prints medians with their ranges; asserts nothing.

import '../tests/page/document/dom_stubs';
import { it } from 'vitest';
import type { Node } from '../page/node_modules/@milkdown/kit/lib/prose/model.js';
import type { Transaction } from '../page/node_modules/@milkdown/kit/lib/prose/state.js';
import { getEditorView, initEditor, loadMarkdown } from '../page/document/editor';
import { headingListOf } from '../page/document/outline';
import { changedRange, collectHeadings, updateHeadings } from '../page/document/outline_headings';
import { markdownDocument } from './documents';
import { printTable, summary } from './stats';

const runs = Number(/--runs=(\d+)/.exec(process.env.OUTLINE_ARGS ?? '')?.[1] ?? 50);

/** Positions inside the textblocks of this type, in document order. */
function inside(doc: Node, type: string): number[] {
  const found: number[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === type && node.content.size > 1) found.push(pos + 2);
    return !node.isTextblock;
  });
  return found;
}

it('measures the outline of a 5 MB document', async () => {
  const root = document.createElement('div');
  document.body.append(root);
  await initEditor(root, () => undefined);
  await loadMarkdown(markdownDocument(5 * 1024 * 1024, 'Outline', 5));
  const view = getEditorView()!;
  const headingType = view.state.schema.nodes['heading']!;
  const doc = view.state.doc;
  const list = headingListOf(view.state)!;
  const paragraphs = inside(doc, 'paragraph');
  const headings = inside(doc, 'heading');

  const time = (work: () => void): number => {
    const t0 = performance.now();
    work();
    return performance.now() - t0;
  };
  const edits: [string, (at: number) => Transaction, number[]][] = [
    ['a key in a paragraph', (at) => view.state.tr.insertText('x', at), paragraphs],
    ['a key in a heading', (at) => view.state.tr.insertText('x', at), headings],
    ['Enter in a paragraph', (at) => view.state.tr.split(at), paragraphs],
  ];
  const rows: string[][] = [['change', 'where', 'from its steps, ms', 'by comparing, ms', 'read afresh, ms']];
  for (const [name, edit, places] of edits) {
    for (const [where, at] of [
      ['start', places[1]!],
      ['middle', places[places.length >> 1]!],
      ['end', places[places.length - 2]!],
    ] as const) {
      const after = edit(at);
      const kept: number[] = [];
      const compared: number[] = [];
      const afresh: number[] = [];
      for (let run = 0; run < runs; run++) {
        kept.push(time(() => updateHeadings(list, doc, after.doc, headingType, changedRange(after))));
        compared.push(time(() => updateHeadings(list, doc, after.doc, headingType)));
        afresh.push(time(() => collectHeadings(after.doc, headingType)));
      }
      rows.push([name, where, summary(kept, 3), summary(compared, 3), summary(afresh, 1)]);
    }
  }
  console.log(
    `\n5 MB document: ${doc.childCount} top-level blocks, ${list.headings.length} headings, ${runs} runs\n`,
  );
  printTable(rows);
});

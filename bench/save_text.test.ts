// Benchmark run through bench/save-text: the saved text after edits in N
// blocks of a 1 MB document (each edit a new state, as typing makes them),
// and the kit's serialisation of the whole document for comparison. Prints
// medians with their ranges; asserts nothing.

import '../tests/page/document/dom_stubs';
import { it } from 'vitest';
import { getEditorView, getFullMarkdown, initEditor, loadMarkdown } from '../page/document/editor';
import { Crepe } from '../tests/page/workspace/kit';
import { markdownDocument } from './documents';
import { printTable, summary } from './stats';

const runs = Number(/--runs=(\d+)/.exec(process.env.SAVE_TEXT_ARGS ?? '')?.[1] ?? 7);

function paragraphPositions(): number[] {
  const positions: number[] = [];
  getEditorView()!.state.doc.forEach((node, offset) => {
    if (node.type.name === 'paragraph' && node.content.size > 0) positions.push(offset + 1);
  });
  return positions;
}

it('measures the saved text of a 1 MB document', async () => {
  const text = markdownDocument(1024 * 1024, 'Save text', 11);
  const root = document.createElement('div');
  document.body.append(root);
  await initEditor(root, () => undefined);

  const started = performance.now();
  await loadMarkdown(text);
  const loadMs = performance.now() - started;
  const same = getFullMarkdown() === text;
  const blocks = getEditorView()!.state.doc.childCount;

  const rows: string[][] = [['edited blocks', 'saved text, ms']];
  for (const edited of [1, 10, 100]) {
    const times: number[] = [];
    for (let run = 0; run < runs; run++) {
      const view = getEditorView()!;
      const positions = paragraphPositions();
      const step = Math.max(1, Math.floor(positions.length / edited));
      for (let k = 0; k < edited; k++) {
        // Later positions first, so that earlier insertions do not move them.
        const at = positions[(edited - 1 - k) * step]!;
        view.dispatch(view.state.tr.insertText('x', at));
      }
      const t0 = performance.now();
      getFullMarkdown();
      times.push(performance.now() - t0);
    }
    rows.push([String(edited), summary(times, 1)]);
  }

  // The kit writing the whole document, as every pause did before.
  const kitRoot = document.createElement('div');
  document.body.append(kitRoot);
  const kitStarted = performance.now();
  const kit = new Crepe({ root: kitRoot, defaultValue: text });
  await kit.create();
  const kitLoadMs = performance.now() - kitStarted;
  const whole: number[] = [];
  for (let run = 0; run < Math.min(runs, 3); run++) {
    const t0 = performance.now();
    kit.getMarkdown();
    whole.push(performance.now() - t0);
  }
  await kit.destroy();

  console.log(
    `1 MB document: ${blocks} top-level blocks, opened in ${loadMs.toFixed(0)} ms, ` +
      `saved unchanged byte for byte: ${same}; the bare kit opens it in ${kitLoadMs.toFixed(0)} ms`,
  );
  printTable([...rows, ['whole document by the kit', summary(whole, 1)]]);
});

import './dom_stubs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { useFaithfulNodes } from '../../../page/document/markdown';
import { SourceDocument } from '../../../page/document/source_blocks';
import { countWords } from '../../../page/document/text_counts';
import { Crepe, Transform, remarkCtx, schemaCtx, serializerCtx, type Node } from '../workspace/kit';

// The text of a document after an edit inside one block is taken from the
// text written before it, with that block's text replaced. Whatever the
// edits, it must be the text (and the counts) that writing the whole
// document from its blocks gives.

const FILE =
  [
    '# Notes',
    'First paragraph with *marks* and a [link][r] in it.',
    '[r]: https://example.com',
    '- one\n- two\n  - nested',
    '* star\n* list',
    '1. first\n2. second',
    '> a quote\n> on two lines',
    '| a | b |\n|---|--:|\n| 1 | 22 |',
    '```js\nconst x = 1;\n```',
    'Inline $a+b$ math and display:',
    '$$\nx^2\n$$',
    '- [ ] task\n- [x] done',
    'Last paragraph.',
  ].join('\n\n') + '\n';

let kit: InstanceType<typeof Crepe>;
let make: (text: string, incremental: boolean) => SourceDocument;

beforeAll(async () => {
  const root = document.createElement('div');
  document.body.append(root);
  kit = new Crepe({ root, defaultValue: '' });
  useFaithfulNodes(kit.editor);
  await kit.create();
  make = (text, incremental) =>
    kit.editor.action(
      (ctx) =>
        new SourceDocument(
          text,
          ctx.get(remarkCtx),
          ctx.get(schemaCtx),
          (doc) => ctx.get(serializerCtx)(doc),
          {
            eol: '\n',
            incremental,
          },
        ),
    );
});

afterAll(() => kit.destroy());

/** Small deterministic PRNG (mulberry32). */
function rng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Positions inside text of the document, with their textblock's bounds. */
function textPositions(doc: Node): { pos: number; start: number; end: number }[] {
  const out: { pos: number; start: number; end: number }[] = [];
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    for (let p = pos + 1; p <= pos + node.nodeSize - 1; p++)
      out.push({ pos: p, start: pos + 1, end: pos + node.nodeSize - 1 });
    return false;
  });
  return out;
}

type Edit = (doc: Node, history: Node[]) => Node;

/** A random edit, the same for every document of the same shape. */
function randomEdit(random: () => number): Edit {
  const pick = <T>(items: T[]) => items[Math.floor(random() * items.length)]!;
  const r = random();
  const word = pick(['z', 'zz ', ' q', '*', '_x_', '[', '-', ' ', 'Ж', '$']);
  const choice = random();
  const extra = random();
  if (r < 0.55)
    return (doc) => {
      const spots = textPositions(doc);
      if (spots.length === 0) return doc;
      const at = spots[Math.floor(choice * spots.length)]!.pos;
      return new Transform(doc).insert(at, doc.type.schema.text(word)).doc;
    };
  if (r < 0.7)
    return (doc) => {
      const spots = textPositions(doc).filter((p) => p.pos < p.end);
      if (spots.length === 0) return doc;
      const spot = spots[Math.floor(choice * spots.length)]!;
      return new Transform(doc).delete(spot.pos, Math.min(spot.end, spot.pos + 1 + Math.floor(extra * 3)))
        .doc;
    };
  if (r < 0.8)
    return (doc) => {
      const index = Math.floor(choice * doc.childCount);
      let at = 0;
      for (let i = 0; i < index; i++) at += doc.child(i).nodeSize;
      const paragraph = doc.type.schema.nodes.paragraph!;
      const node =
        extra < 0.3 ? paragraph.create() : paragraph.create(null, doc.type.schema.text('new block'));
      return new Transform(doc).insert(at, node).doc;
    };
  if (r < 0.88)
    return (doc) => {
      if (doc.childCount < 2) return doc;
      const index = Math.floor(choice * doc.childCount);
      let at = 0;
      for (let i = 0; i < index; i++) at += doc.child(i).nodeSize;
      return new Transform(doc).delete(at, at + doc.child(index).nodeSize).doc;
    };
  // Back to a document of a few edits before: an undo.
  return (_doc, history) => history[Math.max(0, history.length - 1 - Math.floor(choice * 4))]!;
}

describe('the text after an edit inside one block', () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])('is the text of the whole document, edits of seed %d', (seed) => {
    const random = rng(seed);
    const following = make(FILE, true);
    const writing = make(FILE, false);
    let a = following.doc;
    let b = writing.doc;
    const historyA = [a];
    const historyB = [b];
    for (let step = 0; step < 60; step++) {
      const edit = randomEdit(random);
      a = edit(a, historyA);
      b = edit(b, historyB);
      historyA.push(a);
      historyB.push(b);
      const text = writing.markdown(b);
      const context = `seed ${seed}, step ${step}`;
      expect(following.markdown(a), context).toBe(text);
      const { words, chars } = following.counts(a);
      expect({ words, chars }, context).toEqual(countWords(text));
    }
  });
});

// An editor built as the page builds it, with the faithful node handling, for
// tests that edit a document and read what the kit writes for it.

import '../dom_stubs';
import { afterEach } from 'vitest';
import type { Crepe as CrepeClass } from '../../../../page/node_modules/@milkdown/crepe/lib/types/index';
import {
  editorViewCtx,
  parserCtx,
  serializerCtx,
} from '../../../../page/node_modules/@milkdown/kit/lib/core.js';
import type { Node } from '../../../../page/node_modules/@milkdown/kit/lib/prose/model.js';
import type { EditorView } from '../../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
import { useFaithfulNodes } from '../../../../page/document/markdown';

export interface FaithfulEditor {
  view: EditorView;
  /** The kit's Markdown for the current document. */
  serialise(doc?: Node): string;
  /** The document the kit builds from `markdown`. */
  parse(markdown: string): Node;
  /** Whether `markdown` reads back as the current document. */
  readsBack(markdown: string): boolean;
}

/** Attributes that record how the file spelled a link or a code block, not what it holds. */
function spellingFree(key: string, value: unknown): unknown {
  return key === 'reference' || key === 'autolink' || key === 'fence' ? undefined : value;
}

/**
 * The document as data, without its empty top-level paragraphs: they are
 * never written (the editor keeps one at the end to type into, and two
 * Enters leave one between paragraphs).
 */
export function content(doc: Node): string {
  const json = doc.toJSON() as { content?: { type: string; content?: unknown }[] };
  const blocks = (json.content ?? []).filter((block) => block.type !== 'paragraph' || block.content);
  return JSON.stringify(blocks, spellingFree);
}

// The kit's built module keeps its types in another folder, so the module is
// typed from there.
const { Crepe } = (await import(
  '../../../../page/node_modules/@milkdown/crepe/lib/esm/index.js' as string
)) as {
  Crepe: typeof CrepeClass;
};

const open: CrepeClass[] = [];

afterEach(async () => {
  for (const crepe of open.splice(0)) await crepe.destroy();
  document.body.replaceChildren();
});

/** Builds an editor holding `markdown`. */
export async function faithfulEditor(markdown: string): Promise<FaithfulEditor> {
  const root = document.createElement('div');
  document.body.append(root);
  const crepe = new Crepe({ root, defaultValue: markdown });
  useFaithfulNodes(crepe.editor);
  await crepe.create();
  open.push(crepe);
  const action = crepe.editor.action.bind(crepe.editor);
  const view = action((ctx) => ctx.get(editorViewCtx));
  return {
    view,
    serialise: (doc = view.state.doc) => action((ctx) => ctx.get(serializerCtx)(doc)),
    parse: (text) => action((ctx) => ctx.get(parserCtx)(text)),
    readsBack: (text) => content(action((ctx) => ctx.get(parserCtx)(text))) === content(view.state.doc),
  };
}

/** Position right after the first occurrence of `text` in the document's text. */
export function after(view: EditorView, text: string): number {
  let found = -1;
  view.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isText && node.text!.includes(text)) found = pos + node.text!.indexOf(text) + text.length;
    return true;
  });
  if (found < 0) throw new Error(`text not in the document: ${text}`);
  return found;
}

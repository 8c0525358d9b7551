// Code blocks as the file wrote them. A fence's info string is the language
// and whatever follows it (`js run`, `smart header="…"`, `{.python .input}`);
// the kit kept only the first word, and the rest is now kept as the block's
// `meta`. The block also keeps its fence (three or more backticks or tildes)
// or that it was indented, and is written so again; a block new to the file
// gets the writer's fence.

import type { MilkdownPlugin } from '@milkdown/kit/ctx';
import type { Handle } from 'mdast-util-to-markdown';
import { patchNode, sourceOf, walk, type MdNode, type TreeStep } from './schema_patch';

/** How a code block was written: its opening fence, or `indented`. */
export type CodeFence = string;

/** Notes each code block's fence from the text. */
export const codeFenceSteps: TreeStep = (tree, source) => {
  walk(tree, (node) => {
    if (node.type !== 'code') return;
    const text = sourceOf(node, source);
    if (text === null) return;
    const fence = /^(`{3,}|~{3,})/.exec(text.replace(/^ {0,3}/, ''));
    node.fence = fence ? fence[1] : 'indented';
  });
};

export const codeFenceInfo: MilkdownPlugin = patchNode('code_block', (base) => ({
  ...base,
  attrs: { ...base.attrs, meta: { default: '', validate: 'string' }, fence: { default: null } },
  parseMarkdown: {
    match: base.parseMarkdown.match,
    runner: (state, node, type) => {
      const code = node as MdNode & { lang?: string | null; meta?: string | null; fence?: CodeFence };
      state.openNode(type, { language: code.lang ?? '', meta: code.meta ?? '', fence: code.fence ?? null });
      if (code.value) state.addText(code.value);
      state.closeNode();
    },
  },
  toMarkdown: {
    match: base.toMarkdown.match,
    runner: (state, node) => {
      if (isMath(node.attrs.language as string)) {
        base.toMarkdown.runner(state, node);
        return;
      }
      const props: Record<string, string> = { lang: node.attrs.language as string };
      if (node.attrs.meta) props.meta = node.attrs.meta as string;
      if (node.attrs.fence) props.fence = node.attrs.fence as string;
      state.addNode('code', undefined, node.content.firstChild?.text ?? '', props);
    },
  },
}));

function isMath(language: string): boolean {
  return language.toLowerCase() === 'latex';
}

/** Writes a code block with its own fence, by the writer's `code` handler under that block's settings. */
export function writeCode(fallback: Handle): Handle {
  return ((node: MdNode & { fence?: CodeFence }, parent, state, info) => {
    const fence = node.fence;
    if (!fence) return fallback(node as never, parent, state, info);
    const options = state.options as { fence?: string; fences?: boolean };
    const saved = { fence: options.fence, fences: options.fences };
    try {
      // A block that cannot be indented (a language, blank first or last
      // line) is fenced by the writer all the same.
      // Nor can the first block of an item or a footnote, which would start
      // on the marker's line.
      const first = parent && 'children' in parent && parent.children[0] === node && parent.type !== 'root';
      if (fence === 'indented')
        options.fences = first && parent.type !== 'blockquote' ? options.fences : false;
      else options.fence = fence[0];
      const value = fallback(node as never, parent, state, info);
      const sequence = /^[`~]+/.exec(value)?.[0] ?? '';
      if (fence !== 'indented' && sequence && fence[0] === sequence[0] && fence.length > sequence.length) {
        return fence + value.slice(sequence.length, value.length - sequence.length) + fence;
      }
      return value;
    } finally {
      options.fence = saved.fence;
      options.fences = saved.fences;
    }
  }) as Handle;
}

// A code fence's info string is the language and whatever follows it
// (`js run`, `smart header="…"`, `{.python .input}`). The kit kept only the
// first word; the rest is kept as the block's `meta` and written back after it.

import type { MilkdownPlugin } from '@milkdown/kit/ctx';
import { patchNode, type MdNode } from './spec_patch';

export const codeFenceInfo: MilkdownPlugin = patchNode('code_block', (spec) => ({
  ...spec,
  attrs: { ...spec.attrs, meta: { default: '', validate: 'string' } },
  parseMarkdown: {
    match: spec.parseMarkdown.match,
    runner: (state, node, type) => {
      const code = node as MdNode & { lang?: string | null; meta?: string | null };
      state.openNode(type, { language: code.lang ?? '', meta: code.meta ?? '' });
      if (code.value) state.addText(code.value);
      state.closeNode();
    },
  },
  toMarkdown: {
    match: spec.toMarkdown.match,
    runner: (state, node) => {
      const meta = node.attrs.meta as string;
      if (!meta || isMath(node.attrs.language as string)) {
        spec.toMarkdown.runner(state, node);
        return;
      }
      state.addNode('code', undefined, node.content.firstChild?.text ?? '', {
        lang: node.attrs.language as string,
        meta,
      });
    },
  },
}));

function isMath(language: string): boolean {
  return language.toLowerCase() === 'latex';
}

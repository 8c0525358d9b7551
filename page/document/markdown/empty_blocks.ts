// Empty paragraphs. The kit writes an empty paragraph (two Enters between
// paragraphs, an empty list item, the empty first line of an item that starts
// with a nested list or code) as a `<br />` tag and reads such a tag back as
// an empty paragraph. In the file that is HTML the user never wrote, and a
// `<br />` line opens an HTML block that swallows the lines after it. An
// empty paragraph is written as nothing (the blank lines around it, an empty
// item, an item that starts with its block), and a `<br />` in a file stays
// the HTML it is.

import type { MilkdownPlugin } from '@milkdown/kit/ctx';
import { patchNode } from './schema_patch';

export const emptyParagraphs: MilkdownPlugin = patchNode('paragraph', (base) => ({
  ...base,
  toMarkdown: {
    match: base.toMarkdown.match,
    runner: (state, node) => {
      if (node.content.size === 0) return;
      base.toMarkdown.runner(state, node);
    },
  },
}));

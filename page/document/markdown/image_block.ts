// A picture on a line of its own is an image block. The kit reads the
// picture's description as the block's size ratio and writes the ratio back
// in its place, so any save replaced the description by "1.00". The block
// keeps the description as an attribute of its own and writes it back; the
// ratio (a display setting) is not written to the file. A picture by
// reference (`![Векторы][fig]`) stays one while its address is the
// definition's.

import type { MilkdownPlugin } from '@milkdown/kit/ctx';
import { referenceToWrite, type LinkReference } from './links';
import { patchNode, type MdNode } from './schema_patch';

export const imageBlockDescription: MilkdownPlugin = patchNode('image-block', (base) => ({
  ...base,
  attrs: { ...base.attrs, alt: { default: '', validate: 'string' }, reference: { default: null } },
  parseMarkdown: {
    match: base.parseMarkdown.match,
    runner: (state, node, type) => {
      const image = node as MdNode & { url?: string; alt?: string | null; title?: string | null };
      const alt = image.alt ?? '';
      // Files written by the kit itself carry the ratio as the description.
      let ratio = Number(alt || 1);
      if (Number.isNaN(ratio) || ratio === 0) ratio = 1;
      state.addNode(type, {
        src: image.url ?? '',
        caption: image.title ?? '',
        ratio,
        alt,
        reference: (image.reference as LinkReference | undefined) ?? null,
      });
    },
  },
  toMarkdown: {
    match: base.toMarkdown.match,
    runner: (state, node) => {
      state.openNode('paragraph');
      const reference = referenceToWrite(node.attrs, node.attrs.src, node.attrs.caption);
      if (reference)
        state.addNode('imageReference', undefined, undefined, {
          ...reference,
          alt: node.attrs.alt as string,
        });
      else {
        state.addNode('image', undefined, undefined, {
          title: node.attrs.caption as string,
          url: node.attrs.src as string,
          alt: node.attrs.alt as string,
        });
      }
      state.closeNode();
    },
  },
}));

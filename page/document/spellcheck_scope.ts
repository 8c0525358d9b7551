// Text the spell checker leaves alone: inline code and links (whose text is
// mostly an address or a name). Code blocks and formula sources are code
// editors, which are never checked, and a shown formula is not editable text.

import type { Editor } from '@milkdown/kit/core';
import { inlineCodeAttr, linkAttr } from '@milkdown/kit/preset/commonmark';

const UNCHECKED = { spellcheck: 'false' } as const;

/** Marks inline code and links as not to be checked, keeping their other attributes. */
export function useSpellcheckScope(editor: Editor): void {
  editor.config((ctx) => {
    ctx.update(inlineCodeAttr.key, (attrs) => (mark) => ({ ...attrs(mark), ...UNCHECKED }));
    ctx.update(linkAttr.key, (attrs) => (mark) => ({ ...attrs(mark), ...UNCHECKED }));
  });
}

// Text the spell checker leaves alone: inline code, links (whose text is
// mostly an address or a name) and the fields in the editor where a link's or
// a picture's address is typed. Code blocks and formula sources are code
// editors, which are never checked, and a shown formula is not editable text.

import type { Editor } from '@milkdown/kit/core';
import { inlineCodeAttr, linkAttr } from '@milkdown/kit/preset/commonmark';

const UNCHECKED = { spellcheck: 'false' } as const;

/** The editor kit's fields for a link's address and a picture's address. */
const ADDRESS_FIELDS = '.milkdown-link-edit input, input.link-input-area';

/** Marks inline code and links as not to be checked, keeping their other attributes. */
export function useSpellcheckScope(editor: Editor): void {
  editor.config((ctx) => {
    ctx.update(inlineCodeAttr.key, (attrs) => (mark) => ({ ...attrs(mark), ...UNCHECKED }));
    ctx.update(linkAttr.key, (attrs) => (mark) => ({ ...attrs(mark), ...UNCHECKED }));
  });
}

/**
 * Keeps the address fields of the editor's popovers unchecked: the kit builds
 * them with every editor, inside `root`, so each is marked when it takes the
 * focus, before anything is typed into it.
 */
export function installUncheckedAddressFields(root: HTMLElement): void {
  root.addEventListener('focusin', (event) => {
    const field = event.target;
    if (field instanceof HTMLInputElement && field.matches(ADDRESS_FIELDS)) {
      field.setAttribute('spellcheck', 'false');
    }
  });
}

// Editing commands of the page's own, in the editor's command form: each
// looks at the state, and changes it through `dispatch` when given one.

import { AllSelection, type Command } from '@milkdown/kit/prose/state';

/** Selects the whole document in one transaction. */
export const selectAllCommand: Command = (state, dispatch) => {
  dispatch?.(state.tr.setSelection(new AllSelection(state.doc)));
  return true;
};

/** Links the selection to the address, or inserts the address as a link at the cursor. */
export function insertLinkCommand(href: string): Command {
  return (state, dispatch) => {
    const linkType = state.schema.marks['link'];
    if (!linkType) return false;
    if (!dispatch) return true;
    const { from, to, empty } = state.selection;
    const tr = state.tr;
    if (empty) {
      tr.insertText(href, from);
      tr.addMark(from, from + href.length, linkType.create({ href }));
    } else {
      tr.addMark(from, to, linkType.create({ href }));
    }
    dispatch(tr.scrollIntoView());
    return true;
  };
}

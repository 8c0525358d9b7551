// Headings drawn as the kit draws them (the element of their level, with
// their id), but kept when only their id changes. Every key typed in a
// heading changes its id, and a heading drawn from the schema is then built
// again, its text with it; this one sets the new id on the element it has.

import type { Editor } from '@milkdown/kit/core';
import { headingAttr, headingIdGenerator, headingSchema } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import type { NodeView } from '@milkdown/kit/prose/view';
import { $view } from '@milkdown/kit/utils';

type Attrs = Record<string, string>;

/**
 * One heading's view; `idOf` gives the id of a heading that carries none and
 * `attrsOf` the other attributes the kit gives its element.
 */
export function headingView(
  initial: Node,
  idOf: (node: Node) => string,
  attrsOf: (node: Node) => Attrs,
): NodeView {
  const dom = document.createElement(`h${initial.attrs.level as number}`);
  const extra = attrsOf(initial);
  for (const [name, value] of Object.entries(extra)) dom.setAttribute(name, value);
  let node = initial;
  const showId = () => {
    const id = (node.attrs.id as string) || idOf(node);
    if (dom.id !== id) dom.id = id;
  };
  showId();
  return {
    dom,
    contentDOM: dom,
    update: (next: Node) => {
      if (next.type !== node.type || next.attrs.level !== node.attrs.level) return false;
      // Other attributes than the id: drawn anew, as the kit would.
      if (JSON.stringify(attrsOf(next)) !== JSON.stringify(extra)) return false;
      node = next;
      showId();
      return true;
    },
  };
}

/** The kit's headings drawn by `headingView`. */
export function useHeadingViews(editor: Editor): void {
  editor.use(
    $view(
      headingSchema.node,
      (ctx) => (node) =>
        headingView(
          node,
          (heading) => ctx.get(headingIdGenerator.key)(heading),
          (heading) => ctx.get(headingAttr.key)(heading) as Attrs,
        ),
    ),
  );
}

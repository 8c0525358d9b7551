// What a key does in the outline's tree, as trees do it: Up and Down to the
// row above and below that shows, Home and End, Right unfolds a branch and
// then goes into it, Left folds it and then goes to the row it lies under.

import type { OutlineRow } from './outline_tree';

export type OutlineMove =
  { readonly focus: number } | { readonly fold: number } | { readonly unfold: number } | null;

/** The move of this key from row `from`; null for a key that is not the tree's. */
export function outlineMove(
  key: string,
  from: number,
  rows: readonly OutlineRow[],
  hidden: readonly boolean[],
  folded: readonly boolean[],
): OutlineMove {
  const here = rows[from];
  if (!here) return null;
  const shown = (i: number) => !hidden[i];
  switch (key) {
    case 'ArrowDown': {
      for (let i = from + 1; i < rows.length; i++) if (shown(i)) return { focus: i };
      return { focus: from };
    }
    case 'ArrowUp': {
      for (let i = from - 1; i >= 0; i--) if (shown(i)) return { focus: i };
      return { focus: from };
    }
    case 'Home':
      return { focus: 0 };
    case 'End': {
      for (let i = rows.length - 1; i > 0; i--) if (shown(i)) return { focus: i };
      return { focus: 0 };
    }
    case 'ArrowRight':
      if (!here.hasChildren) return { focus: from };
      return folded[from] ? { unfold: from } : { focus: from + 1 };
    case 'ArrowLeft': {
      if (here.hasChildren && !folded[from]) return { fold: from };
      for (let i = from - 1; i >= 0; i--) if (rows[i]!.depth < here.depth) return { focus: i };
      return { focus: from };
    }
    default:
      return null;
  }
}

// The outline's tree: every heading under the nearest heading before it of a
// higher rank (a lower level), so that a skipped level does not indent twice
// and a document that starts below its top level still has roots.

export interface OutlineItem {
  readonly level: number;
  readonly text: string;
}

export interface OutlineNode {
  /** The heading's index in the document's heading list. */
  readonly index: number;
  readonly level: number;
  readonly text: string;
  readonly children: OutlineNode[];
}

/** The forest of the headings, in document order. */
export function buildOutlineTree(headings: readonly OutlineItem[]): OutlineNode[] {
  const roots: OutlineNode[] = [];
  // The open branch: the last heading of every rank still taking children.
  const open: OutlineNode[] = [];
  headings.forEach(({ level, text }, index) => {
    while (open.length > 0 && open[open.length - 1]!.level >= level) open.pop();
    const node: OutlineNode = { index, level, text, children: [] };
    (open.length > 0 ? open[open.length - 1]!.children : roots).push(node);
    open.push(node);
  });
  return roots;
}

export interface OutlineRow {
  readonly index: number;
  readonly text: string;
  /** 0 for a root. */
  readonly depth: number;
  readonly hasChildren: boolean;
}

/** The tree as rows in document order, each with its depth. */
export function outlineRows(tree: readonly OutlineNode[]): OutlineRow[] {
  const rows: OutlineRow[] = [];
  const visit = (nodes: readonly OutlineNode[], depth: number) => {
    for (const node of nodes) {
      rows.push({ index: node.index, text: node.text, depth, hasChildren: node.children.length > 0 });
      visit(node.children, depth + 1);
    }
  };
  visit(tree, 0);
  return rows;
}

/**
 * Each row's key: its text under the texts of the rows it lies under, so that
 * a branch folded away stays so while the document changes elsewhere.
 */
export function rowKeys(rows: readonly OutlineRow[]): string[] {
  const branch: string[] = [];
  return rows.map((row) => {
    branch.length = row.depth;
    branch.push(row.text);
    return branch.join('\n');
  });
}

/** Whether each row lies inside a folded branch (`folded` tells of a row whether its children are folded away). */
export function hiddenRows(rows: readonly OutlineRow[], folded: (index: number) => boolean): boolean[] {
  // Rows deeper than this lie in a folded branch.
  let limit = Infinity;
  return rows.map((row, i) => {
    if (row.depth > limit) return true;
    limit = row.hasChildren && folded(i) ? row.depth : Infinity;
    return false;
  });
}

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

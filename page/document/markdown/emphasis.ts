// Emphasis inside emphasis (`*foo **bar *baz* bim** bop*`). The editor has
// one emphasis mark, so the inner one adds nothing it can hold, but the kit
// ended the outer emphasis where the inner one ended (" bim" and " bop" lost
// it). The inner emphasis of a kind already open is left out on reading, so
// the rest keeps the outer one; the same for strong and struck-out text.

import { walk, type MdNode, type TreeStep } from './schema_patch';

const KINDS = new Set(['emphasis', 'strong', 'delete']);

function unwrapInner(node: MdNode, open: Set<string>): void {
  const children = node.children;
  if (!children) return;
  node.children = children.flatMap((child) => {
    if (KINDS.has(child.type) && open.has(child.type)) {
      unwrapInner(child, open);
      return child.children ?? [];
    }
    if (KINDS.has(child.type)) unwrapInner(child, new Set([...open, child.type]));
    else unwrapInner(child, open);
    return [child];
  });
}

export const nestedEmphasisSteps: TreeStep = (tree) => {
  walk(tree, (node) => {
    if (KINDS.has(node.type)) unwrapInner(node, new Set([node.type]));
  });
};

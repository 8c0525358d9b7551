import { describe, expect, it } from 'vitest';
import { buildOutlineTree, outlineRows, type OutlineNode } from '../../../page/workspace/outline_tree';

/** "1(2(3),2)" style: each node's level, its children in brackets. */
function shape(nodes: readonly OutlineNode[]): string {
  return nodes.map((n) => (n.children.length ? `${n.level}(${shape(n.children)})` : `${n.level}`)).join(',');
}

const headings = (levels: number[]) => levels.map((level, i) => ({ level, text: `h${i}` }));

describe('the outline tree', () => {
  it.each([
    ['no headings', [], ''],
    ['one level', [2, 2, 2], '2,2,2'],
    ['nested and back', [1, 2, 3, 2, 1, 2], '1(2(3),2),1(2)'],
    ['a skipped level nests once', [1, 3, 3, 2], '1(3,3,2)'],
    ['skips below a skipped level', [1, 4, 2, 6, 3], '1(4,2(6,3))'],
    ['the document starts below its top level', [3, 4, 1, 2], '3(4),1(2)'],
    ['a deeper first heading and a shallower one after it', [2, 1, 3], '2,1(3)'],
    ['back up over two levels', [1, 2, 3, 4, 2], '1(2(3(4)),2)'],
    ['six levels', [1, 2, 3, 4, 5, 6], '1(2(3(4(5(6)))))'],
  ])('%s', (_name, levels, expected) => {
    expect(shape(buildOutlineTree(headings(levels)))).toBe(expected);
  });

  it('rows keep document order, with depth by nesting rather than by level', () => {
    const rows = outlineRows(buildOutlineTree(headings([2, 4, 4, 1, 3, 6])));
    expect(rows.map((r) => [r.index, r.text, r.depth, r.hasChildren])).toEqual([
      [0, 'h0', 0, true],
      [1, 'h1', 1, false],
      [2, 'h2', 1, false],
      [3, 'h3', 0, true],
      [4, 'h4', 1, true],
      [5, 'h5', 2, false],
    ]);
  });
});

import { describe, expect, it } from 'vitest';
import { outlineMove } from '../../../page/workspace/outline_keys';
import { buildOutlineTree, hiddenRows, outlineRows, rowKeys } from '../../../page/workspace/outline_tree';

// 0 A
//   1 A.1        (folded: hides 2 and 3)
//     2 A.1.a
//       3 A.1.a.i
//   4 A.2
// 5 B
//   6 B.1
const levels = [1, 2, 3, 4, 2, 1, 2];
const names = ['A', 'A.1', 'A.1.a', 'A.1.a.i', 'A.2', 'B', 'B.1'];
const rows = outlineRows(buildOutlineTree(levels.map((level, i) => ({ level, text: names[i]! }))));
const folded = rows.map((_, i) => i === 1);
const hidden = hiddenRows(rows, (i) => folded[i]!);

describe('folding the outline', () => {
  it('hides what a folded branch holds, folded branches within it included', () => {
    expect(hidden).toEqual([false, false, true, true, false, false, false]);
    const both = hiddenRows(rows, (i) => i === 1 || i === 2);
    expect(both).toEqual([false, false, true, true, false, false, false]);
    expect(hiddenRows(rows, (i) => i === 0 || i === 3)).toEqual([
      false,
      true,
      true,
      true,
      true,
      false,
      false,
    ]);
    // A row without children has nothing to fold.
    expect(hiddenRows(rows, (i) => i === 6)).toEqual(rows.map(() => false));
  });

  it('keys a row by its branch of texts', () => {
    expect(rowKeys(rows)).toEqual([
      'A',
      'A\nA.1',
      'A\nA.1\nA.1.a',
      'A\nA.1\nA.1.a\nA.1.a.i',
      'A\nA.2',
      'B',
      'B\nB.1',
    ]);
  });

  it.each([
    ['ArrowDown', 0, { focus: 1 }],
    ['ArrowDown', 1, { focus: 4 }],
    ['ArrowDown', 6, { focus: 6 }],
    ['ArrowUp', 4, { focus: 1 }],
    ['ArrowUp', 0, { focus: 0 }],
    ['Home', 5, { focus: 0 }],
    ['End', 0, { focus: 6 }],
    ['ArrowRight', 1, { unfold: 1 }],
    ['ArrowRight', 0, { focus: 1 }],
    ['ArrowRight', 4, { focus: 4 }],
    ['ArrowLeft', 0, { fold: 0 }],
    ['ArrowLeft', 1, { focus: 0 }],
    ['ArrowLeft', 4, { focus: 0 }],
    ['ArrowLeft', 6, { focus: 5 }],
    ['ArrowLeft', 5, { fold: 5 }],
    ['a', 0, null],
    ['Tab', 0, null],
  ] as const)('%s from row %i', (key, from, expected) => {
    expect(outlineMove(key, from, rows, hidden, folded)).toEqual(expected);
  });

  it('Left on a root that is a leaf or folded stays', () => {
    const flat = outlineRows(buildOutlineTree([{ level: 2, text: 'x' }]));
    expect(outlineMove('ArrowLeft', 0, flat, [false], [false])).toEqual({ focus: 0 });
    expect(
      outlineMove(
        'ArrowLeft',
        5,
        rows,
        hidden,
        rows.map((_, i) => i === 5),
      ),
    ).toEqual({ focus: 5 });
  });
});

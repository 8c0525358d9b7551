// The document's headings in order, with their positions, kept in step with
// every change by looking only at the part of the document the change
// touched: typing in a paragraph moves the positions of the headings after it
// and nothing more, typing in a heading reads that heading again.

import type { Node, NodeType } from '@milkdown/kit/prose/model';

export interface OutlineHeading {
  /** 1 to 6. */
  readonly level: number;
  /** The heading's text, trimmed; never empty (empty headings are not listed). */
  readonly text: string;
  /** The position before the heading node. */
  readonly pos: number;
  readonly size: number;
}

export interface HeadingList {
  readonly headings: readonly OutlineHeading[];
  /** Grows whenever a heading is added, removed, renamed or changes level; positions alone keep it. */
  readonly version: number;
}

function headingOf(node: Node, pos: number): OutlineHeading | null {
  const text = node.textContent.trim();
  if (text === '') return null;
  return { level: Number(node.attrs.level) || 1, text, pos, size: node.nodeSize };
}

/** The headings of `doc` that overlap `from`…`to` (those holding a position strictly inside when the two are equal). */
function headingsBetween(doc: Node, headingType: NodeType, from: number, to: number): OutlineHeading[] {
  const found: OutlineHeading[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type === headingType) {
      const heading = headingOf(node, pos);
      if (heading) found.push(heading);
      return false;
    }
    return !node.isTextblock;
  });
  return found;
}

/** Every heading of `doc`. */
export function collectHeadings(doc: Node, headingType: NodeType): HeadingList {
  return { headings: headingsBetween(doc, headingType, 0, doc.content.size), version: 0 };
}

function sameShape(a: readonly OutlineHeading[], b: readonly OutlineHeading[]): boolean {
  return a.length === b.length && a.every((h, i) => h.level === b[i]!.level && h.text === b[i]!.text);
}

/** The first index whose heading satisfies `test`, for a test that is false and then true along the list. */
function firstWhere(headings: readonly OutlineHeading[], test: (h: OutlineHeading) => boolean): number {
  let low = 0;
  let high = headings.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (test(headings[mid]!)) high = mid;
    else low = mid + 1;
  }
  return low;
}

/** The list of `after`, from the list of `before` and the one region in which the two documents differ. */
export function updateHeadings(
  list: HeadingList,
  before: Node,
  after: Node,
  headingType: NodeType,
): HeadingList {
  const start = before.content.findDiffStart(after.content);
  if (start === null) return list;
  const end = before.content.findDiffEnd(after.content);
  if (!end) return list;
  // Where the change repeats a neighbouring character the two ends overlap.
  const overlap = Math.max(0, start - Math.min(end.a, end.b));
  const endBefore = end.a + overlap;
  const endAfter = end.b + overlap;
  const delta = endAfter - endBefore;

  const old = list.headings;
  // Headings are textblocks and never hold one another, so their ends are in order too.
  const firstTouched = firstWhere(old, (h) => h.pos + h.size > start);
  const firstAfter = Math.max(
    firstTouched,
    firstWhere(old, (h) => h.pos >= endBefore),
  );
  const replaced = old.slice(firstTouched, firstAfter);
  const touched = headingsBetween(after, headingType, start, endAfter);
  const moved =
    delta === 0 ? old.slice(firstAfter) : old.slice(firstAfter).map((h) => ({ ...h, pos: h.pos + delta }));
  const headings = [...old.slice(0, firstTouched), ...touched, ...moved];
  return { headings, version: sameShape(replaced, touched) ? list.version : list.version + 1 };
}

/** The index of the heading the position is in or under (the last one starting before it), or -1. */
export function headingIndexAt(headings: readonly OutlineHeading[], pos: number): number {
  return firstWhere(headings, (h) => h.pos >= pos) - 1;
}

// The document's headings in order, with their positions, kept in step with
// every change by looking only at the part of the document the change
// touched: typing in a paragraph moves the positions of the headings after it
// and nothing more, typing in a heading reads that heading again.

import type { Node, NodeType } from '@milkdown/kit/prose/model';
import { ReplaceAroundStep, ReplaceStep, type Transform } from '@milkdown/kit/prose/transform';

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

/**
 * The headings of `doc` that overlap `from`…`to` (those holding a position
 * strictly inside when the two are equal). The walk starts at the top-level
 * block holding `from`, found through the resolved position (which the change
 * itself has usually resolved already), not by counting the blocks before it.
 */
function headingsBetween(doc: Node, headingType: NodeType, from: number, to: number): OutlineHeading[] {
  const found: OutlineHeading[] = [];
  const visit = (node: Node, pos: number): boolean => {
    if (node.type === headingType) {
      const heading = headingOf(node, pos);
      if (heading) found.push(heading);
      return false;
    }
    return !node.isTextblock;
  };
  const $from = doc.resolve(from);
  // The blocks before the one at `from` end at or before it: they are skipped, not walked.
  let pos = $from.depth > 0 ? $from.before(1) : from;
  for (let index = $from.index(0); index < doc.childCount && pos < to; index++) {
    const child = doc.child(index);
    const end = pos + child.nodeSize;
    if (end > from && visit(child, pos) && child.content.size > 0) {
      child.nodesBetween(
        Math.max(0, from - pos - 1),
        Math.min(child.content.size, to - pos - 1),
        visit,
        pos + 1,
      );
    }
    pos = end;
  }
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

/**
 * The one region in which two documents differ: `start` in both, `endBefore`
 * in the first and `endAfter` in the second. Outside it they are equal.
 */
export interface ChangedRange {
  readonly start: number;
  readonly endBefore: number;
  readonly endAfter: number;
}

/** The region by comparing the documents: a walk over the blocks from both ends to the change. */
function compared(before: Node, after: Node): ChangedRange | null {
  const start = before.content.findDiffStart(after.content);
  if (start === null) return null;
  const end = before.content.findDiffEnd(after.content);
  if (!end) return null;
  // Where the change repeats a neighbouring character the two ends overlap.
  const overlap = Math.max(0, start - Math.min(end.a, end.b));
  return { start, endBefore: end.a + overlap, endAfter: end.b + overlap };
}

/**
 * The region a transaction changed, from the ranges its steps replaced (no
 * walk at all); null when a step changed the document without replacing a
 * range (marks, attributes), or replaced none.
 */
export function changedRange(tr: Transform): ChangedRange | null {
  let from = -1;
  let to = -1;
  for (let i = 0; i < tr.steps.length; i++) {
    const step = tr.steps[i];
    const map = tr.mapping.maps[i];
    if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep) || !map) return null;
    if (from >= 0) {
      from = map.map(from, -1);
      to = map.map(to, 1);
    }
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      from = from < 0 ? newStart : Math.min(from, newStart);
      to = to < 0 ? newEnd : Math.max(to, newEnd);
    });
  }
  if (from < 0) return null;
  // Everything after `to` is the old document's end, moved by the change in size.
  return { start: from, endAfter: to, endBefore: to - (tr.doc.content.size - tr.before.content.size) };
}

/**
 * The list of `after`, from the list of `before` and the one region in which
 * the two documents differ (`changed`, else found by comparing them).
 */
export function updateHeadings(
  list: HeadingList,
  before: Node,
  after: Node,
  headingType: NodeType,
  changed: ChangedRange | null = null,
): HeadingList {
  const range = changed ?? compared(before, after);
  if (!range) return list;
  const { start, endBefore, endAfter } = range;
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
    delta === 0
      ? old.slice(firstAfter)
      : old
          .slice(firstAfter)
          .map((h) => ({ level: h.level, text: h.text, pos: h.pos + delta, size: h.size }));
  const headings = [...old.slice(0, firstTouched), ...touched, ...moved];
  return { headings, version: sameShape(replaced, touched) ? list.version : list.version + 1 };
}

/** The index of the heading the position is in or under (the last one starting before it), or -1. */
export function headingIndexAt(headings: readonly OutlineHeading[], pos: number): number {
  return firstWhere(headings, (h) => h.pos >= pos) - 1;
}

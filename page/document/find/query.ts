// The text the find panel searches: the document flattened to what the user
// sees, with one document position per character, so that a match found in
// the flat text maps back onto the document across formatting boundaries.

import type { Node } from '@milkdown/kit/prose/model';

/** The flattened text and, for each of its UTF-16 units, a document position. */
export interface FlatText {
  text: string;
  positions: number[];
}

/** An occurrence in the flat text: start offset and end offset (exclusive). */
export interface TextMatch {
  from: number;
  to: number;
}

/** An occurrence with its document range: the first matched character up to just after the last. */
export interface FindMatch extends TextMatch {
  docFrom: number;
  docTo: number;
}

/**
 * Text nodes give their text; every block gives a line feed once some text
 * came before it; any other inline node (a hard break, an image, a formula)
 * gives a line feed. A query never holds a line feed, so no match crosses a
 * block or a non-text inline node.
 */
export function flattenDocument(doc: Node): FlatText {
  const parts: string[] = [];
  const positions: number[] = [];
  doc.forEach((block, offset) => {
    const flat = flattenBlock(block, positions.length > 0);
    parts.push(flat.text);
    for (const position of flat.positions) positions.push(offset + position);
  });
  return { text: parts.join(''), positions };
}

/**
 * The flat text of one top-level block, its positions counted from the
 * block's own, as it stands in the document's flat text: `afterText` when
 * anything came before it there.
 */
function flattenBlock(block: Node, afterText: boolean): FlatText {
  const parts: string[] = [];
  const positions: number[] = [];
  const add = (node: Node, pos: number) => {
    if (node.isText) {
      const text = node.text ?? '';
      parts.push(text);
      for (let i = 0; i < text.length; i++) positions.push(pos + i);
    } else if (node.isBlock) {
      if (afterText || positions.length > 0) {
        parts.push('\n');
        positions.push(pos);
      }
    } else {
      parts.push('\n');
      positions.push(pos);
    }
  };
  add(block, 0);
  block.descendants((node, pos) => {
    add(node, pos + 1);
    return true;
  });
  return { text: parts.join(''), positions };
}

// Characters whose lower case depends on their neighbours (capital sigma) or
// is longer than the character itself (capital I with dot).
const UNSTEADY_CASE = /[\u0130\u03a3]/;

/**
 * Lower case that keeps every offset: each character is folded on its own, and
 * one whose lower case would change the length stays as it is. A piece of text
 * therefore folds the same wherever it stands, and offsets found in folded
 * text are offsets in the original.
 */
export function foldCase(text: string): string {
  if (!UNSTEADY_CASE.test(text)) return text.toLowerCase();
  let folded = '';
  for (const char of text) {
    const lower = char.toLowerCase();
    folded += lower.length === char.length ? lower : char;
  }
  return folded;
}

/** Non-overlapping occurrences from left to right; none for an empty query. */
export function findMatches(text: string, query: string, matchCase: boolean): TextMatch[] {
  if (query === '') return [];
  const haystack = matchCase ? text : foldCase(text);
  const needle = matchCase ? query : foldCase(query);
  const matches: TextMatch[] = [];
  let index = haystack.indexOf(needle);
  while (index >= 0) {
    matches.push({ from: index, to: index + needle.length });
    index = haystack.indexOf(needle, index + needle.length);
  }
  return matches;
}

/** One top-level block's occurrences of a query, counted from the block's flat text and position. */
interface BlockMatches {
  /** The query and the case switch they were found for. */
  search: string;
  afterText: boolean;
  /** The length of the block's flat text. */
  length: number;
  matches: FindMatch[];
}

/**
 * Matches per top-level block node: a block left alone by an edit keeps its
 * matches, so the search after an edit looks at the changed blocks only.
 */
const blockMatches = new WeakMap<Node, BlockMatches>();

function matchesIn(flat: FlatText, query: string, matchCase: boolean): FindMatch[] {
  return findMatches(flat.text, query, matchCase).map(({ from, to }) => ({
    from,
    to,
    docFrom: flat.positions[from]!,
    docTo: flat.positions[to - 1]! + 1,
  }));
}

/** The document's occurrences of the query, with their document ranges. */
export function documentMatches(doc: Node, query: string, matchCase: boolean): FindMatch[] {
  if (query === '') return [];
  // Only a query without line feeds stays inside one block.
  if (query.includes('\n')) return matchesIn(flattenDocument(doc), query, matchCase);
  const search = `${matchCase ? 'case' : 'any'}:${query}`;
  const matches: FindMatch[] = [];
  let flatStart = 0;
  doc.forEach((block, offset) => {
    const afterText = flatStart > 0;
    let found = blockMatches.get(block);
    if (!found || found.search !== search || found.afterText !== afterText) {
      const flat = flattenBlock(block, afterText);
      found = { search, afterText, length: flat.text.length, matches: matchesIn(flat, query, matchCase) };
      blockMatches.set(block, found);
    }
    for (const match of found.matches) {
      matches.push({
        from: flatStart + match.from,
        to: flatStart + match.to,
        docFrom: offset + match.docFrom,
        docTo: offset + match.docTo,
      });
    }
    flatStart += found.length;
  });
  return matches;
}

/**
 * False for a match that lies outside a document of this size: matches that
 * do not follow the document keep the ranges of the one they were found in.
 */
export function fitsDocument(match: FindMatch, size: number): boolean {
  return match.docFrom >= 0 && match.docTo <= size && match.docFrom < match.docTo;
}

/** True while the document still holds the query exactly at the match's range. */
export function matchHolds(doc: Node, match: FindMatch, query: string, matchCase: boolean): boolean {
  const { docFrom, docTo } = match;
  if (!(docFrom >= 0 && docFrom < docTo && docTo <= doc.content.size)) return false;
  let found: string;
  try {
    found = doc.textBetween(docFrom, docTo, '\n');
  } catch {
    return false;
  }
  return matchCase ? found === query : foldCase(found) === foldCase(query);
}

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
  doc.descendants((node, pos) => {
    if (node.isText) {
      const text = node.text ?? '';
      parts.push(text);
      for (let i = 0; i < text.length; i++) positions.push(pos + i);
    } else if (node.isBlock) {
      if (positions.length > 0) {
        parts.push('\n');
        positions.push(pos);
      }
    } else {
      parts.push('\n');
      positions.push(pos);
    }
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

/** The document's occurrences of the query, with their document ranges. */
export function documentMatches(doc: Node, query: string, matchCase: boolean): FindMatch[] {
  const { text, positions } = flattenDocument(doc);
  return findMatches(text, query, matchCase).map(({ from, to }) => ({
    from,
    to,
    docFrom: positions[from],
    docTo: positions[to - 1] + 1,
  }));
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

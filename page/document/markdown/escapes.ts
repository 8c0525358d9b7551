// Escapes only where they are needed. The Markdown writer escapes every
// character that could start markup in some context (`[TOC]` became `\[TOC]`,
// `$5` became `\$5`), so editing one word of a paragraph changed its text
// all over. Each escape the writer adds to text is tried away: the block is
// read back without it, and the escape goes when the block reads the same.
// Blocks are read on their own, with the file's link and footnote
// definitions after them, so that `[x]` stays escaped where a definition
// would make a link of it.
//
// The file's own escapes and character references, in text it still
// holds, are written as they were (see spelling.ts); only escapes that the
// writer adds are tried away.

import type { Ctx } from '@milkdown/kit/ctx';
import { contextKey, spellingsFor, type Spellings } from './spelling';
import { sourceOf, walk, type MdNode, type TreeStep } from './spec_patch';
import type { CompileStep, Reader } from './writer';

/** Put before each removable escape while the marked text is written. */
const MARK = '\uE000';

let marking = false;
let checking = false;

const PUNCTUATION = /[!-/:-@[-`{-~]/;
const REFERENCE = /^&#x([0-9A-Fa-f]+);/;

let spellings: Spellings | undefined;

/**
 * The text of `value` as the writer escaped it (`escaped`), with the file's
 * own spelling for characters whose context the file spelled and, while
 * marking, a mark before each other escape the writer added. Returns
 * `escaped` as it is when the two cannot be lined up.
 */
export function spellEscaped(value: string, escaped: string, inAutolink: boolean): string {
  let out = '';
  let j = 0;
  for (let i = 0; i < value.length;) {
    const char = String.fromCodePoint(value.codePointAt(i)!);
    let emitted: string;
    let removable = false;
    if (char === '\\') {
      if (escaped.startsWith('\\\\', j)) emitted = '\\\\';
      else if (escaped[j] === '\\') emitted = '\\';
      else return escaped;
    } else if (escaped.startsWith(char, j)) {
      emitted = char;
    } else if (escaped[j] === '\\' && escaped.startsWith(char, j + 1) && PUNCTUATION.test(char)) {
      emitted = '\\' + char;
      removable = true;
    } else {
      const reference = REFERENCE.exec(escaped.slice(j));
      if (!reference || String.fromCodePoint(parseInt(reference[1], 16)) !== char) return escaped;
      emitted = reference[0];
      removable = true;
    }
    j += emitted.length;
    const spelled = inAutolink ? undefined : spellings?.get(contextKey(value, i, char.length));
    if (spelled) out += spelled;
    else out += (removable && marking ? MARK : '') + emitted;
    i += char.length;
  }
  return j === escaped.length ? out : escaped;
}

/** Link and footnote definitions of each editor's file, as Markdown lines. */
const definitions = new WeakMap<Ctx, Set<string>>();

/** Remembers the definitions of every text the editor reads (not of the read-backs below). */
export const definitionsOfFile: TreeStep = (tree, source, ctx) => {
  if (checking) return;
  let known = definitions.get(ctx);
  if (!known) definitions.set(ctx, (known = new Set()));
  const lines = known;
  walk(tree, (node) => {
    if (node.type === 'definition') {
      const text = sourceOf(node, source);
      if (text) lines.add(text.trim());
    } else if (node.type === 'footnoteDefinition' && typeof node.label === 'string') {
      lines.add(`[^${node.label}]: x`);
    }
  });
};

function withoutPositions(key: string, value: unknown): unknown {
  return key === 'position' ? undefined : value;
}

/** Joins neighbouring text nodes, which the reader splits wherever a step made text of something. */
function joinTexts(tree: MdNode): MdNode {
  walk(tree, (node) => {
    const children = node.children;
    if (!children) return;
    node.children = children.reduce<MdNode[]>((joined, child) => {
      const last = joined.at(-1);
      if (last?.type === 'text' && child.type === 'text')
        last.value = (last.value ?? '') + (child.value ?? '');
      else joined.push({ ...child });
      return joined;
    }, []);
  });
  return tree;
}

/** What a block reads as, with the definitions after it. */
function readAs(reader: Reader, block: string, tail: string): string {
  const text = block + tail;
  checking = true;
  try {
    const tree = reader.runSync(reader.parse(text), text) as MdNode;
    return JSON.stringify(joinTexts(tree), withoutPositions);
  } finally {
    checking = false;
  }
}

interface Range {
  start: number;
  end: number;
}

function blockRanges(reader: Reader, text: string): Range[] {
  const root = reader.parse(text) as MdNode;
  const ranges: Range[] = [];
  for (const child of root.children ?? []) {
    const start = child.position?.start.offset;
    const end = child.position?.end.offset;
    if (start !== undefined && end !== undefined) ranges.push({ start, end });
  }
  return ranges;
}

/** The escape sequence at `at`: a backslash and a character, or a character reference. */
function escapeAt(text: string, at: number): { length: number; plain: string } {
  if (text[at] === '\\') {
    const char = String.fromCodePoint(text.codePointAt(at + 1)!);
    return { length: 1 + char.length, plain: char };
  }
  const reference = REFERENCE.exec(text.slice(at))!;
  return { length: reference[0].length, plain: String.fromCodePoint(parseInt(reference[1], 16)) };
}

/** Drops, block by block, the marked escapes whose block reads the same without them. */
function dropNeedless(reader: Reader, plain: string, escapes: number[], tail: string): string {
  let result = plain;
  const ranges = blockRanges(reader, plain).reverse();
  for (const range of ranges) {
    const inside = escapes.filter((at) => at >= range.start && at < range.end);
    if (!inside.length) continue;
    let block = plain.slice(range.start, range.end);
    const wanted = readAs(reader, block, tail);
    // Offsets in the block of the escapes still in it. One escape can be
    // needed only while its neighbour is there (`\$\$`), so the rest are
    // tried again after a round that dropped one (a few rounds at most).
    let left = inside.map((at) => at - range.start);
    let dropped = true;
    for (let round = 0; dropped && left.length && round < 3; round++) {
      dropped = false;
      for (let i = 0; i < left.length; i++) {
        const at = left[i];
        const { length, plain: char } = escapeAt(block, at);
        const candidate = block.slice(0, at) + char + block.slice(at + length);
        if (readAs(reader, candidate, tail) !== wanted) continue;
        block = candidate;
        const shift = length - char.length;
        left = left.filter((_, k) => k !== i).map((other) => (other > at ? other - shift : other));
        i--;
        dropped = true;
      }
    }
    result = result.slice(0, range.start) + block + result.slice(range.end);
  }
  return result;
}

/** True while the escape check reads a block back, so that reading steps can keep out of it. */
export const readingBack = () => checking;

export const minimalEscapes: CompileStep = (tree, write, reader, ctx) => {
  spellings = spellingsFor(ctx);
  let plain: string;
  let marked: string;
  try {
    plain = write(tree);
    marking = true;
    marked = write(tree);
  } finally {
    marking = false;
    spellings = undefined;
  }
  if (!marked.includes(MARK)) return plain;
  // Where the marks changed what the writer did (a width it measured), the
  // plain text stands.
  const escapes: number[] = [];
  let offset = 0;
  for (let i = 0; i < marked.length; i++) {
    if (marked[i] === MARK) escapes.push(offset);
    else offset++;
  }
  if (marked.split(MARK).join('') !== plain) return plain;
  const known = definitions.get(ctx);
  const tail = known?.size ? `\n\n${[...known].join('\n')}\n` : '';
  return dropNeedless(reader, plain, escapes, tail);
};

/** Strips the marks from a width the writer measures (the padding of table columns). */
export function markedLength(text: string): number {
  return text.split(MARK).join('').length;
}

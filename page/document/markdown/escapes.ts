// Escapes only where they are needed. The Markdown writer escapes every
// character that could start markup in some context (`[TOC]` became `\[TOC]`,
// `$5` became `\$5`), so editing one word of a paragraph changed its text
// all over. The escapes the writer adds to text are tried away: the block is
// read back without them, and they go when the block reads the same.
// Blocks are read on their own, with the file's link and footnote
// definitions after them, so that `[x]` stays escaped where a definition
// would make a link of it.
//
// The file's own escapes and character references, in text it still
// holds, are written as they were (see spelling.ts); only escapes that the
// writer adds are tried away.

import type { Ctx } from '@milkdown/kit/ctx';
import { spelledAs, spellingsFor, type Spellings } from './spelling';
import { sourceOf, walk, type MdNode, type TreeStep } from './schema_patch';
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
    const spelled = inAutolink || !spellings ? undefined : spelledAs(spellings, value, i, char.length);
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

/** What a block reads as, with the definitions after it: the syntax tree as read, and after the reading steps. */
class Reading {
  #raw: string | null = null;
  #read: string | null = null;

  constructor(
    private readonly reader: Reader,
    private readonly text: string,
  ) {}

  get raw(): string {
    return (this.#raw ??= this.#tree(false));
  }

  get read(): string {
    return (this.#read ??= this.#tree(true));
  }

  /** The same reading: the same tree as read, or else the same tree after the reading steps. */
  same(other: Reading): boolean {
    return this.raw === other.raw || this.read === other.read;
  }

  #tree(steps: boolean): string {
    checking = true;
    try {
      let tree = this.reader.parse(this.text);
      if (steps) tree = this.reader.runSync(tree, this.text);
      return JSON.stringify(joinTexts(tree as MdNode), withoutPositions);
    } finally {
      checking = false;
    }
  }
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

/** How much shorter the text gets without the escape at `at`. */
function spared(text: string, at: number): number {
  const { length, plain } = escapeAt(text, at);
  return length - plain.length;
}

/** `block` without the escapes at the offsets `at` (in increasing order). */
function without(block: string, at: number[]): string {
  let out = '';
  let from = 0;
  for (const offset of at) {
    const { length, plain } = escapeAt(block, offset);
    out += block.slice(from, offset) + plain;
    from = offset + length;
  }
  return out + block.slice(from);
}

/** The piece written with marks (`marked`) without the marked escapes it reads the same without. */
function dropNeedless(reader: Reader, marked: string, tail: string): string {
  let block = '';
  let left: number[] = [];
  for (const char of marked) {
    if (char === MARK) left.push(block.length);
    else block += char;
  }
  const wanted = new Reading(reader, block + tail);
  // Mostly none is needed.
  const bare = without(block, left);
  if (new Reading(reader, bare + tail).same(wanted)) return bare;
  // Otherwise the escapes of one character go or stay together (`\*\*b\*\*`
  // rather than a lone escape in the middle), tried character by character;
  // one character's escapes can be needed only while another's are there
  // (`\[\$`), so a second round tries the rest again.
  for (let round = 0; round < 2 && left.length; round++) {
    const characters = [...new Set(left.map((at) => escapeAt(block, at).plain))];
    for (const character of characters) {
      const these = left.filter((at) => escapeAt(block, at).plain === character);
      const candidate = without(block, these);
      if (!new Reading(reader, candidate + tail).same(wanted)) continue;
      // Offsets after each dropped escape move back by what it took.
      left = left
        .filter((at) => !these.includes(at))
        .map(
          (at) => at - these.filter((gone) => gone < at).reduce((sum, gone) => sum + spared(block, gone), 0),
        );
      block = candidate;
    }
  }
  return block;
}

/** True while the escape check reads a block back, so that reading steps can keep out of it. */
export const readingBack = () => checking;

/**
 * Results of the check by marked piece, per editor, for the definitions they
 * were read with: a piece written again unchanged is not read again.
 */
const checked = new WeakMap<Ctx, { tail: string; results: Map<string, string> }>();
const CHECKED_KEPT = 20000;
const PIECES_CHECKED = 500;
const BLANK_LINE = /(\n[ \t]*\n)/;

export const minimalEscapes: CompileStep = (tree, write, reader, ctx) => {
  spellings = spellingsFor(ctx);
  let plain: string;
  let marked: string;
  try {
    plain = write(tree);
    // Without a backslash or a character reference the writer added no
    // escape. Reading back costs about a millisecond a piece (see below); a
    // text with more pieces to check than a few changed blocks hold (a whole
    // big document) keeps the writer's escapes, the same on every writing.
    const candidates = plain.split(BLANK_LINE).filter((piece) => /\\|&#x/.test(piece)).length;
    if (!candidates || candidates > PIECES_CHECKED) return plain;
    marking = true;
    marked = write(tree);
  } finally {
    marking = false;
    spellings = undefined;
  }
  // Where the marks changed what the writer did (a width it measured), the
  // plain text stands.
  if (!marked.includes(MARK) || marked.split(MARK).join('') !== plain) return plain;
  const known = definitions.get(ctx);
  const tail = known?.size ? `\n\n${[...known].join('\n')}\n` : '';
  let memo = checked.get(ctx);
  if (!memo || memo.tail !== tail || memo.results.size > CHECKED_KEPT) {
    checked.set(ctx, (memo = { tail, results: new Map() }));
  }
  const results = memo.results;
  // Pieces between blank lines are checked each on its own: a blank line
  // ends every block that can hold text, so a piece holds whole paragraphs,
  // headings and tables, and a piece that reads otherwise on its own (the
  // inside of a list item's second paragraph indented as code) only keeps
  // its escapes.
  try {
    return marked
      .split(BLANK_LINE)
      .map((piece) => {
        if (!piece.includes(MARK)) return piece;
        let result = results.get(piece);
        if (result === undefined) {
          result = dropNeedless(reader, piece, tail);
          results.set(piece, result);
        }
        return result;
      })
      .join('');
  } catch (error) {
    // The writer's own text is always right, only more escaped.
    console.error('Checking escapes:', error);
    return plain;
  }
};

/** Strips the marks from a width the writer measures (the padding of table columns). */
export function markedLength(text: string): number {
  return text.split(MARK).join('').length;
}

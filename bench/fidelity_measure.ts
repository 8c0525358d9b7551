// What a one-word edit did to a file: the lines changed outside the edited
// block and whether the rendering changed outside it (used by fidelity.ts).
//
// The edited block is a top-level block, found in the saved text by the typed
// word and in the original by the paragraph's text. Lines are compared as
// bytes between line feeds (a lost carriage return is a changed line), with
// git's diff. Rendering is pandoc's HTML of both texts, once with the edited
// block replaced by one marker line in each (the rendering outside the block)
// and once with the typed word taken out of the saved text (the whole file,
// edited block included).

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

// The page's Markdown parser packages, by path: bench/ has no node_modules of its own.
import { fromMarkdown } from '../page/node_modules/mdast-util-from-markdown/index.js';
import { gfmFromMarkdown } from '../page/node_modules/mdast-util-gfm/index.js';
import { mathFromMarkdown } from '../page/node_modules/mdast-util-math/index.js';
import { toString } from '../page/node_modules/mdast-util-to-string/index.js';
import { gfm } from '../page/node_modules/micromark-extension-gfm/index.js';
import { math } from '../page/node_modules/micromark-extension-math/index.js';

const execFileP = promisify(execFile);

/** Lines [first, last] of a file, 1-based and inclusive. */
export interface LineRange {
  first: number;
  last: number;
}

interface TopBlock extends LineRange {
  type: string;
  text: string;
}

export interface Measurement {
  /** The edited block in the original and in the saved text. */
  originalBlock: LineRange;
  savedBlock: LineRange;
  /**
   * How the original block was found: by its exact text, by the closest words,
   * or (for a paragraph inside a list or quote) as the top-level block around
   * the diff's change at the typed word.
   */
  blockMatch: 'text' | 'words' | 'nested';
  /** Original lines outside the block that were changed or removed. */
  removedOutside: number;
  /** Saved lines outside the block that are new or changed. */
  addedOutside: number;
  /** Original lines inside the block that were changed, and saved lines inside it that are new. */
  removedInside: number;
  addedInside: number;
  /** Pandoc's HTML differs outside the edited block. */
  renderChangedOutside: boolean;
  /** Pandoc's HTML of the whole file differs once the typed word is taken out again. */
  renderChangedUndone: boolean;
  /** The line diff (git's unified form, no context), for the report. */
  diff: string;
}

function topBlocks(text: string): TopBlock[] {
  const tree = fromMarkdown(text, {
    extensions: [gfm(), math()],
    mdastExtensions: [gfmFromMarkdown(), mathFromMarkdown()],
  });
  return tree.children.map((node) => ({
    type: node.type,
    first: node.position!.start.line,
    last: node.position!.end.line,
    text: toString(node),
  }));
}

const squash = (s: string) => s.replace(/\s+/g, ' ').trim();

function words(s: string): Set<string> {
  return new Set(s.toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? []);
}

function overlap(a: Set<string>, b: Set<string>): number {
  let common = 0;
  for (const w of a) if (b.has(w)) common++;
  return common / Math.max(1, a.size + b.size - common);
}

/** How far a block lies from a range of lines: 0 when they overlap. */
function distance(b: LineRange, r: LineRange): number {
  if (b.last < r.first) return r.first - b.last;
  if (b.first > r.last) return b.first - r.last;
  return 0;
}

/**
 * The original's top-level paragraph that the editor showed with `shown` (its
 * text content): the one with that text, else the one with the most words in
 * common; among equals the one nearest to `near`, the original lines that the
 * diff replaced by the line with the typed word.
 */
function findOriginalBlock(
  blocks: TopBlock[],
  shown: string,
  near: LineRange,
): { block: TopBlock; match: 'text' | 'words' } {
  const paragraphs = blocks.filter((b) => b.type === 'paragraph');
  const pool = paragraphs.length ? paragraphs : blocks;
  const nearest = (list: TopBlock[]) =>
    list.reduce((best, b) => (distance(b, near) < distance(best, near) ? b : best));
  const exact = pool.filter((b) => squash(b.text) === squash(shown));
  if (exact.length) return { block: nearest(exact), match: 'text' };
  const want = words(shown);
  let best = -1;
  let found: TopBlock[] = [];
  for (const b of pool) {
    const score = overlap(want, words(b.text));
    if (score > best) [best, found] = [score, [b]];
    else if (score === best) found.push(b);
  }
  return { block: nearest(found), match: 'words' };
}

/**
 * The original's top-level block around a nested paragraph: of the blocks
 * that hold the lines the diff replaced, the one with the most words of
 * `shown`; the nearest block when none holds them.
 */
function findEnclosingBlock(
  blocks: TopBlock[],
  shown: string,
  near: LineRange,
): { block: TopBlock; match: 'nested' } {
  const holding = blocks.filter((b) => distance(b, near) === 0);
  const want = words(shown);
  const block = holding.length
    ? holding.reduce((best, b) => (overlap(want, words(b.text)) > overlap(want, words(best.text)) ? b : best))
    : blocks.reduce((best, b) => (distance(b, near) < distance(best, near) ? b : best));
  return { block, match: 'nested' };
}

function lineOf(text: string, index: number): number {
  let line = 1;
  for (let i = text.indexOf('\n'); i !== -1 && i < index; i = text.indexOf('\n', i + 1)) line++;
  return line;
}

interface Hunk {
  /** Original lines removed (empty when `count` is 0: then the lines were added after `first - 1`). */
  removed: LineRange;
  added: LineRange;
}

/** The hunks of git's diff without context. */
function parseHunks(diff: string): Hunk[] {
  const hunks: Hunk[] = [];
  for (const m of diff.matchAll(/^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@/gm)) {
    const [oStart, oCount, sStart, sCount] = [m[1], m[2] ?? '1', m[3], m[4] ?? '1'].map(Number);
    // git names the line before an empty side; its lines then start one later.
    const o = oCount ? oStart : oStart + 1;
    const n = sCount ? sStart : sStart + 1;
    hunks.push({ removed: { first: o, last: o + oCount - 1 }, added: { first: n, last: n + sCount - 1 } });
  }
  return hunks;
}

function countOutside(ranges: LineRange[], block: LineRange): number {
  let n = 0;
  for (const r of ranges) {
    for (let l = r.first; l <= r.last; l++) if (l < block.first || l > block.last) n++;
  }
  return n;
}

const countAll = (ranges: LineRange[]) => ranges.reduce((n, r) => n + r.last - r.first + 1, 0);

async function lineDiff(scratch: string, original: Buffer, saved: Buffer): Promise<string> {
  const a = path.join(scratch, 'original');
  const b = path.join(scratch, 'saved');
  await fs.writeFile(a, original);
  await fs.writeFile(b, saved);
  try {
    await execFileP(
      'git',
      ['diff', '--no-index', '--no-color', '--no-ext-diff', '--text', '-U0', '--', a, b],
      {
        maxBuffer: 256 << 20,
        env: { ...process.env, GIT_CONFIG_NOSYSTEM: '1', GIT_CONFIG_GLOBAL: '/dev/null' },
      },
    );
    return '';
  } catch (e) {
    const err = e as { code?: number; stdout?: string };
    if (err.code === 1 && typeof err.stdout === 'string') return err.stdout;
    throw e;
  }
}

/** Pandoc's HTML, with whitespace runs outside <pre> squashed (they do not show). */
async function render(markdown: string): Promise<string> {
  const child = execFileP(
    'pandoc',
    ['-f', 'gfm+tex_math_dollars-yaml_metadata_block', '-t', 'html', '--wrap=none', '--mathjax'],
    { maxBuffer: 256 << 20, timeout: 600000 },
  );
  child.child.stdin!.end(markdown);
  const { stdout } = await child;
  return stdout
    .split(/(<pre[\s\S]*?<\/pre>)/)
    .map((part, i) => (i % 2 ? part : part.replace(/\s+/g, ' ')))
    .join('')
    .trim();
}

const MARKER = 'EDITED-BLOCK-LEFT-OUT';

function withoutLines(text: string, range: LineRange): string {
  const lines = text.split('\n');
  lines.splice(range.first - 1, range.last - range.first + 1, MARKER);
  return lines.join('\n');
}

export async function measure(options: {
  scratch: string;
  original: Buffer;
  saved: Buffer;
  /** What was typed, with the space before it. */
  typed: string;
  /** The edited paragraph's text as the editor showed it before the edit. */
  shownText: string;
  /** The paragraph lies inside a list or quote, not at the top level. */
  nested: boolean;
}): Promise<Measurement> {
  const original = options.original.toString('utf8');
  const saved = options.saved.toString('utf8');
  const at = saved.indexOf(options.typed);
  if (at < 0) throw new Error('the saved text does not hold the typed word');
  const tokenLine = lineOf(saved, at);
  const savedBlocks = topBlocks(saved);
  const savedTop = savedBlocks.find((b) => b.first <= tokenLine && tokenLine <= b.last) ?? {
    first: tokenLine,
    last: tokenLine,
  };
  const diff = await lineDiff(options.scratch, options.original, options.saved);
  const hunks = parseHunks(diff);
  const edit = hunks.find((h) => h.added.first <= tokenLine && tokenLine <= h.added.last);
  const near = edit ? edit.removed : { first: tokenLine, last: tokenLine };
  const { block: originalTop, match } = options.nested
    ? findEnclosingBlock(topBlocks(original), options.shownText, near)
    : findOriginalBlock(topBlocks(original), options.shownText, near);
  const originalBlock = { first: originalTop.first, last: originalTop.last };
  const savedBlock = { first: savedTop.first, last: savedTop.last };
  const removed = hunks.map((h) => h.removed);
  const added = hunks.map((h) => h.added);
  const removedOutside = countOutside(removed, originalBlock);
  const addedOutside = countOutside(added, savedBlock);
  const undone = saved.slice(0, at) + saved.slice(at + options.typed.length);
  const [outsideA, outsideB, whole, wholeUndone] = await Promise.all([
    render(withoutLines(original, originalBlock)),
    render(withoutLines(saved, savedBlock)),
    render(original),
    render(undone),
  ]);
  return {
    originalBlock,
    savedBlock,
    blockMatch: match,
    removedOutside,
    addedOutside,
    removedInside: countAll(removed) - removedOutside,
    addedInside: countAll(added) - addedOutside,
    renderChangedOutside: outsideA !== outsideB,
    renderChangedUndone: whole !== wholeUndone,
    diff,
  };
}

// Random texts through the front-matter split: nothing is ever lost or changed, the block
// found is the one a plain scan finds, and a saved block survives any number of loads and
// saves byte for byte.
import { describe, expect, it } from 'vitest';
import { joinFrontMatter, splitFrontMatter } from '../../../page/document/front_matter';

// A small seeded generator, so that a failure can be replayed from its seed.
function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Pieces that come near the pattern, and characters that are awkward in other ways: carriage
// returns, astral characters (two UTF-16 units), a lone surrogate, a line separator.
const PIECES = [
  '---\n',
  '...\n',
  '- ',
  '# ',
  'k: v',
  '---',
  '\n',
  '-',
  '--\n',
  '----\n',
  ' ---\n',
  '---\r\n',
  '\r\n',
  '\r',
  'a',
  ' ',
  'title: x',
  '😀',
  '\ud800',
  '\u2028',
  'я',
];

function randomText(next: () => number, maxPieces: number): string {
  const count = Math.floor(next() * maxPieces);
  let text = next() < 0.5 ? '---\n' : '';
  for (let i = 0; i < count; i++) text += PIECES[Math.floor(next() * PIECES.length)];
  return text;
}

// The block by a plain scan: the text opens with a hyphen line, and the first later line of
// three hyphens or three dots, with at least one line in between, closes it; every line ends
// in LF or CRLF. The lines between read as YAML (key lines, list items, comments, indented
// lines, flow collections, blank lines) or are one plain line alone.
function scanFrontMatter(text: string): string {
  const opening = text.startsWith('---\n') ? 4 : text.startsWith('---\r\n') ? 5 : -1;
  if (opening < 0) return '';
  const lines = text.slice(opening).split('\n');
  const inside: string[] = [];
  let length = opening;
  for (let i = 0; i < lines.length - 1; i++) {
    const line = lines[i]!.endsWith('\r') ? lines[i]!.slice(0, -1) : lines[i]!;
    length += lines[i]!.length + 1;
    if (i > 0 && (line === '---' || line === '...')) return readsAsYaml(inside) ? text.slice(0, length) : '';
    inside.push(line);
  }
  return '';
}

function readsAsYaml(lines: string[]): boolean {
  const filled = lines.filter((line) => !/^[ \t]*$/.test(line));
  const yaml = (line: string) =>
    /^[ \t#[{]/.test(line) ||
    /^-([ \t]|$)/.test(line) ||
    /^("[^"]*"|'[^']*'|[^\s:#"'-][^:]*?)[ \t]*:([ \t]|$)/.test(line);
  const foreign = (line: string) => /^(-{3,}|\.{3,}|={3,})[ \t]*$/.test(line);
  if (filled.some(foreign)) return false;
  const plain = filled.filter((line) => !yaml(line));
  return plain.length === 0 || (plain.length === 1 && filled.length === 1);
}

const SEEDS = [1, 2, 3, 0x5eed, Date.now() % 1_000_000];
const ROUNDS = 2000;

describe('splitFrontMatter on random texts', () => {
  it.each(SEEDS)('loses nothing and finds the block a plain scan finds (seed %i)', (seed) => {
    const next = generator(seed);
    for (let round = 0; round < ROUNDS; round++) {
      const text = randomText(next, 30);
      const { frontmatter, body } = splitFrontMatter(text);
      const context = `seed ${seed}, round ${round}: ${JSON.stringify(text)}`;
      expect(frontmatter + body, context).toBe(text);
      expect(frontmatter, context).toBe(scanFrontMatter(text));
      if (frontmatter !== '') {
        expect(/^---\r?\n/.test(frontmatter) && /\n(---|\.\.\.)\r?\n$/.test(frontmatter), context).toBe(true);
      }
    }
  });

  it.each(SEEDS)('keeps a saved block byte for byte through loads and saves (seed %i)', (seed) => {
    const next = generator(seed);
    for (let round = 0; round < ROUNDS / 4; round++) {
      const original = randomText(next, 30);
      const block = splitFrontMatter(original).frontmatter;
      let saved = original;
      for (let cycle = 0; cycle < 5; cycle++) {
        // The body comes back from the editor as any text at all.
        const editedBody = randomText(next, 10);
        const context = `seed ${seed}, round ${round}, cycle ${cycle}: ${JSON.stringify(saved)}`;
        saved = joinFrontMatter(splitFrontMatter(saved).frontmatter, editedBody);
        if (block === '') {
          // Without a block the body is saved as it is (and may hold a block of its own
          // when it is loaded next: that is the body's, not one that was kept).
          expect(saved, context).toBe(editedBody);
          break;
        }
        const again = splitFrontMatter(saved);
        expect(again.frontmatter, context).toBe(block);
        expect(again.body, context).toBe(editedBody);
      }
    }
  });

  it('stays quick on long texts that almost hold a block', () => {
    const cases = [
      '---\n' + 'a'.repeat(2_000_000),
      '---\n' + '\n--\n-'.repeat(400_000),
      '---\n' + 'key: value\n'.repeat(300_000),
    ];
    for (const text of cases) {
      const started = performance.now();
      const { frontmatter, body } = splitFrontMatter(text);
      expect(performance.now() - started).toBeLessThan(500);
      expect(frontmatter).toBe('');
      expect(body).toBe(text);
    }
  });
});

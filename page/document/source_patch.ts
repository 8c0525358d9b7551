// An edited block written as its file text with only the edited part
// replaced. The kit writes the block as it was (`before`) and as it is now
// (`after`); the part where the two differ is carried over into the file's
// own text of the block through a character alignment of `before` with that
// text. Everything else keeps the file's escapes, padding and marks.

// Beyond this many differences between the kit's text and the file's, the
// block is too far from the kit's style for an alignment to be worth it.
const MAX_DIFFERENCES = 2000;
const MAX_LENGTH = 200_000;

/**
 * For every character of `a`, the index of the character of `b` it is aligned
 * with, or -1; null when the texts are too long or too different.
 */
export function alignText(a: string, b: string): Int32Array | null {
  const match = new Int32Array(a.length).fill(-1);
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) {
    match[head] = head;
    head++;
  }
  let tail = 0;
  while (
    tail < a.length - head &&
    tail < b.length - head &&
    a[a.length - 1 - tail] === b[b.length - 1 - tail]
  ) {
    match[a.length - 1 - tail] = b.length - 1 - tail;
    tail++;
  }
  const n = a.length - head - tail;
  const m = b.length - head - tail;
  if (n === 0 || m === 0) return match;
  if (n + m > MAX_LENGTH) return null;

  // Myers' shortest edit script over the middle parts, keeping each round's
  // frontier to walk the path back.
  const limit = Math.min(MAX_DIFFERENCES, n + m);
  const offset = limit + 1;
  const frontier = new Int32Array(2 * limit + 3);
  const rounds: Int32Array[] = [];
  const at = (x: number, y: number) => a[head + x] === b[head + y];
  let found = -1;
  for (let d = 0; d <= limit && found < 0; d++) {
    rounds.push(frontier.slice(offset - d - 1, offset + d + 2));
    for (let k = -d; k <= d; k += 2) {
      let x =
        k === -d || (k !== d && frontier[offset + k - 1]! < frontier[offset + k + 1]!)
          ? frontier[offset + k + 1]!
          : frontier[offset + k - 1]! + 1;
      let y = x - k;
      while (x < n && y < m && at(x, y)) {
        x++;
        y++;
      }
      frontier[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return null;

  let x = n;
  let y = m;
  for (let d = found; d > 0; d--) {
    const before = rounds[d]!;
    const value = (k: number) => before[k + d + 1]!;
    const k = x - y;
    const previous = k === -d || (k !== d && value(k - 1) < value(k + 1)) ? k + 1 : k - 1;
    const startX = value(previous);
    const startY = startX - previous;
    while (x > startX && y > startY) {
      x--;
      y--;
      match[head + x] = head + y;
    }
    x = startX;
    y = startY;
  }
  while (x > 0 && y > 0) {
    x--;
    y--;
    match[head + x] = head + y;
  }
  return match;
}

/**
 * The file's text of a block (`source`) with the one stretch where `before`
 * and `after` differ replaced, given the alignment of `before` with
 * `source`; null when nothing of the file's text can be kept around it.
 */
export function patchRange(source: string, before: string, after: string, match: Int32Array): string | null {
  let prefix = 0;
  const shortest = Math.min(before.length, after.length);
  while (prefix < shortest && before[prefix] === after[prefix]) prefix++;
  let suffix = 0;
  while (
    suffix < shortest - prefix &&
    before[before.length - 1 - suffix] === after[after.length - 1 - suffix]
  ) {
    suffix++;
  }
  // Widen the edit to aligned characters on both sides, so that file text
  // the kit writes differently next to it is replaced with it.
  let start = prefix;
  while (start > 0 && match[start - 1]! < 0) start--;
  let end = before.length - suffix;
  while (end < before.length && match[end]! < 0) end++;
  const sourceStart = start > 0 ? match[start - 1]! + 1 : 0;
  const sourceEnd = end < before.length ? match[end]! : source.length;
  if (sourceEnd < sourceStart) return null;
  if (sourceStart === 0 && sourceEnd === source.length) return null;
  const replaced = after.slice(start, after.length - (before.length - end));
  return source.slice(0, sourceStart) + replaced + source.slice(sourceEnd);
}

// What the kit changes around an edit only to lay the block out again or to
// spell it its own way: padding of table columns (spaces, tabs, the hyphens
// of the delimiter row) and backslash escapes.
const LAYOUT = /^[ \t\\-]*$/;

/**
 * The file's text of a block (`source`) with each stretch where `before` and
 * `after` differ carried over on its own, given the alignment of `before`
 * with `source`. With `skipLayout`, stretches that only lay the block out
 * again are left as the file has them. Null when a stretch cannot be placed.
 */
export function patchStretches(
  source: string,
  before: string,
  after: string,
  match: Int32Array,
  skipLayout: boolean,
): string | null {
  const toAfter = alignText(before, after);
  if (!toAfter) return null;
  const stretches: { i0: number; i1: number; j0: number; j1: number }[] = [];
  let lastI = -1;
  let lastJ = -1;
  const close = (i: number, j: number) => {
    if (i > lastI + 1 || j > lastJ + 1) stretches.push({ i0: lastI + 1, i1: i, j0: lastJ + 1, j1: j });
    lastI = i;
    lastJ = j;
  };
  for (let i = 0; i < before.length; i++) if (toAfter[i]! >= 0) close(i, toAfter[i]!);
  close(before.length, after.length);

  let out = '';
  let sourceAt = 0;
  stretches.forEach((stretch, index) => {
    if (
      skipLayout &&
      LAYOUT.test(before.slice(stretch.i0, stretch.i1)) &&
      LAYOUT.test(after.slice(stretch.j0, stretch.j1))
    )
      return;
    let { i0, i1, j0, j1 } = stretch;
    // Widen into the file's text that the kit writes differently, within
    // the unchanged characters around the stretch.
    const floor = index > 0 ? stretches[index - 1]!.i1 : 0;
    const ceiling = index < stretches.length - 1 ? stretches[index + 1]!.i0 : before.length;
    while (i0 > floor && match[i0 - 1]! < 0) {
      i0--;
      j0--;
    }
    while (i1 < ceiling && match[i1]! < 0) {
      i1++;
      j1++;
    }
    if ((i0 > 0 && match[i0 - 1]! < 0) || (i1 < before.length && match[i1]! < 0)) {
      sourceAt = -1;
      return;
    }
    const from = i0 > 0 ? match[i0 - 1]! + 1 : 0;
    const to = i1 < before.length ? match[i1]! : source.length;
    if (sourceAt < 0 || from < sourceAt || to < from) {
      sourceAt = -1;
      return;
    }
    out += source.slice(sourceAt, from) + after.slice(j0, j1);
    sourceAt = to;
  });
  if (sourceAt < 0) return null;
  return out + source.slice(sourceAt);
}

/** `text` with every line after the first that holds anything indented by `indent`. */
export function indentLines(text: string, indent: string): string {
  return indent === '' ? text : text.replace(/\n(?=[^\n])/g, '\n' + indent);
}

// A line's text without the layout the kit gives it: blank space, and runs
// of hyphens or equals signs (table rules, heading underlines) of any length.
function bare(line: string): string {
  return line
    .replace(/[ \t]+/g, '')
    .replace(/-+/g, '-')
    .replace(/=+/g, '=');
}

/**
 * The file's text of a block (`source`) with the edit from `before` to
 * `after` carried over line by line, when all three have as many lines: a
 * line the edit left as it was (up to layout) stays the file's, an edited
 * one is patched on its own or taken from `after`. Null when the line counts
 * differ.
 */
export function patchLines(source: string, before: string, after: string): string | null {
  const own = source.split('\n');
  const was = before.split('\n');
  const now = after.split('\n');
  if (own.length !== was.length || now.length !== was.length) return null;
  return now
    .map((line, i) => {
      if (bare(line) === bare(was[i]!)) return own[i]!;
      const match = alignIgnoringBlanks(was[i]!, own[i]!);
      return (match && patchStretches(own[i]!, was[i]!, line, match, true)) ?? line;
    })
    .join('\n');
}

/**
 * Like `alignText`, but only characters other than spaces and tabs are
 * aligned: the blank space of a padded line is layout, and aligning it would
 * pull words across the padding.
 */
export function alignIgnoringBlanks(a: string, b: string): Int32Array | null {
  const keep = (text: string) => {
    const at: number[] = [];
    for (let i = 0; i < text.length; i++) if (text[i] !== ' ' && text[i] !== '\t') at.push(i);
    return at;
  };
  const aAt = keep(a);
  const bAt = keep(b);
  const inner = alignText(aAt.map((i) => a[i]).join(''), bAt.map((i) => b[i]).join(''));
  if (!inner) return null;
  const match = new Int32Array(a.length).fill(-1);
  inner.forEach((j, k) => {
    if (j >= 0) match[aAt[k]!] = bAt[j]!;
  });
  return match;
}

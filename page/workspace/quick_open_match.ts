// Fuzzy matching of the quick-open switcher: the letters of the query must
// appear in a file's label in order, not necessarily side by side. Matches in
// the file's own name rank above matches that need its folders; letters that
// start a word or follow one another score more than scattered ones. Recently
// opened files come first while the query is empty, and get a lift otherwise.
// Pure: no page state, so the ranking can be tested as a table.

export interface QuickOpenItem {
  /** The path the switcher opens. */
  readonly path: string;
  /** The text shown and matched: the path below the folder, or the whole path. */
  readonly label: string;
  /** Place in the recent list (0 is the most recent), or -1. */
  readonly recent: number;
}

export interface RankedItem {
  readonly item: QuickOpenItem;
  readonly score: number;
  /** Indexes into the label of the matched letters, ascending. */
  readonly hits: readonly number[];
}

const MATCH = 16;
const AFTER_SLASH = 32;
const AFTER_SEPARATOR = 24;
const WORD_CASE = 20;
const CONSECUTIVE = 20;
const GAP_OPEN = 3;
const GAP_EXTEND = 1;
const LEAD_LIMIT = 12;
const IN_NAME = 60;
const RECENT = 30;
const NONE = -1e9;

/** Lower-cases letter by letter, keeping each letter where it was (indexes match the original). */
export function foldCase(text: string): string {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return lower;
  let out = '';
  for (const ch of text) {
    const folded = ch.toLowerCase();
    out += folded.length === ch.length ? folded : ch;
  }
  return out;
}

function isSeparator(code: number): boolean {
  // space - . _ /
  return code === 32 || code === 45 || code === 46 || code === 95 || code === 47 || code === 92;
}

interface Prepared {
  item: QuickOpenItem;
  lower: string;
  /** Where the name begins: after the label's last "/". */
  nameStart: number;
  /** The letters the label holds, as bits (see `letterBits`). */
  letters: number;
}

/** One bit per letter, a few letters sharing a bit: a quick test that a label lacks one. */
function letterBits(text: string): number {
  let bits = 0;
  for (let i = 0; i < text.length; i++) bits |= 1 << (text.charCodeAt(i) & 31);
  return bits;
}

function prepare(item: QuickOpenItem): Prepared {
  const label = item.label;
  const lower = foldCase(label);
  const slash = Math.max(label.lastIndexOf('/'), label.lastIndexOf('\\'));
  return { item, lower, nameStart: slash + 1, letters: letterBits(lower) };
}

/** A small letter of the Latin or Cyrillic alphabets, which a capital after it ends (as in MeetingNotes). */
function isSmallLetter(code: number): boolean {
  return (code >= 97 && code <= 122) || (code >= 0x430 && code <= 0x45f) || (code >= 0xdf && code <= 0xff);
}

/** What a match at index `i` of the label earns: a word start after a separator or a case change. */
function bonusAt(label: string, lower: string, i: number): number {
  if (i === 0) return AFTER_SLASH;
  const before = label.charCodeAt(i - 1);
  if (before === 47 || before === 92) return AFTER_SLASH;
  if (isSeparator(before)) return AFTER_SEPARATOR;
  if (label.charCodeAt(i) !== lower.charCodeAt(i) && isSmallLetter(before)) return WORD_CASE;
  return 0;
}

/** True when the query's letters appear in order in `text` from `from` on. */
function hasSubsequence(text: string, query: string, from: number): boolean {
  let at = from;
  for (let j = 0; j < query.length; j++) {
    at = text.indexOf(query[j], at);
    if (at < 0) return false;
    at++;
  }
  return true;
}

let rowA = new Float64Array(64);
let rowB = new Float64Array(64);

/** Makes the two reused score rows hold at least `n` cells. */
function growRows(n: number): void {
  if (rowA.length >= n) return;
  rowA = new Float64Array(n * 2);
  rowB = new Float64Array(n * 2);
}

/**
 * The best alignment of the query in `text[from…]`: every query letter placed
 * on an equal letter, in order, scoring word starts and runs of letters and
 * charging gaps. With `hits`, also fills in the indexes of the placed letters.
 */
function align(p: Prepared, query: string, from: number, hits?: number[]): number {
  const text = p.lower;
  const m = query.length;
  // Only the stretch from the first letter's first place to the last letter's
  // last place can hold the query.
  const base = text.indexOf(query[0], from);
  const n = text.lastIndexOf(query[m - 1]) - base + 1;
  if (base < 0 || n < m) return NONE;
  // prev[i]: best score with query[j-1] placed at base+i; cur likewise for query[j].
  growRows(n);
  let prev = rowA;
  let cur = rowB;
  const label = p.item.label;
  // For each placed letter: 1 when it came straight after the previous one, else
  // the index of the previous letter plus 2 (0 for the first letter).
  const back = hits ? new Int32Array(m * n) : null;
  for (let j = 0; j < m; j++) {
    const q = query.charCodeAt(j);
    // Best prev[k] - gap(k, i) over k < i - 1, and its k.
    let gapBest = NONE;
    let gapFrom = -1;
    for (let i = 0; i < n; i++) {
      if (j > 0 && i >= 2) {
        const opened = prev[i - 2] - GAP_OPEN;
        const extended = gapBest - GAP_EXTEND;
        if (opened >= extended) {
          gapBest = opened;
          gapFrom = i - 2;
        } else gapBest = extended;
      }
      if (text.charCodeAt(base + i) !== q) {
        cur[i] = NONE;
        continue;
      }
      const here = MATCH + bonusAt(label, text, base + i);
      if (j === 0) {
        cur[i] = here - Math.min(base - from + i, LEAD_LIMIT);
        if (back) back[i] = 0;
        continue;
      }
      const run = i > 0 && prev[i - 1] > NONE ? prev[i - 1] + CONSECUTIVE : NONE;
      const jump = gapBest > NONE / 2 ? gapBest : NONE;
      if (run === NONE && jump === NONE) {
        cur[i] = NONE;
        continue;
      }
      if (run >= jump) {
        cur[i] = run + here;
        if (back) back[j * n + i] = 1;
      } else {
        cur[i] = jump + here;
        if (back) back[j * n + i] = gapFrom + 2;
      }
    }
    const done = cur;
    cur = prev;
    prev = done;
  }
  let best = NONE;
  let end = -1;
  for (let i = 0; i < n; i++) {
    if (prev[i] > best) {
      best = prev[i];
      end = i;
    }
  }
  if (hits && back && end >= 0) {
    let i = end;
    for (let j = m - 1; j >= 0; j--) {
      hits.push(base + i);
      const step = back[j * n + i];
      i = step === 1 ? i - 1 : step - 2;
    }
    hits.reverse();
  }
  return best;
}

/** Where the query is matched in a label: only its name, or the whole label; -1 for no match. */
function matchStart(p: Prepared, query: string): number {
  if (hasSubsequence(p.lower, query, p.nameStart)) return p.nameStart;
  return p.nameStart > 0 && hasSubsequence(p.lower, query, 0) ? 0 : -1;
}

/** The alignment's score with the lifts for a match in the name and for a recent file. */
function total(p: Prepared, score: number, from: number): number {
  const inName = from === p.nameStart ? IN_NAME : 0;
  const recent = p.item.recent >= 0 ? RECENT - p.item.recent : 0;
  return score + inName + recent;
}

/** The query as it is matched: case folded, spaces dropped. */
export function normaliseQuery(query: string): string {
  return foldCase(query).replace(/\s+/g, '');
}

/**
 * The switcher's matcher over a fixed list of items. Each query narrows the
 * items the previous one matched when it only adds letters at its end, so
 * typing on stays cheap however long the list.
 */
export class QuickOpenMatcher {
  private readonly prepared: Prepared[];
  private lastQuery = '';
  private lastMatches: Int32Array;
  /** The list shown for an empty query, built once. */
  private browsing: RankedItem[] | null = null;

  constructor(items: readonly QuickOpenItem[]) {
    this.prepared = items.map(prepare);
    this.lastMatches = this.everything();
  }

  get size(): number {
    return this.prepared.length;
  }

  /** How many items the last query matched (all of them for an empty query). */
  get lastCount(): number {
    return this.lastMatches.length;
  }

  /** The best `limit` items for the query, best first. */
  rank(query: string, limit: number): RankedItem[] {
    const q = normaliseQuery(query);
    if (q === '') {
      this.lastQuery = '';
      this.lastMatches = this.everything();
      return this.emptyQuery(limit);
    }
    const pool = q.startsWith(this.lastQuery) ? this.lastMatches : this.everything();
    const wanted = letterBits(q);
    const matches = new Int32Array(pool.length);
    let count = 0;
    // The best `limit` so far, best first: their indexes and scores.
    const top: number[] = [];
    const topScore: number[] = [];
    for (let k = 0; k < pool.length; k++) {
      const index = pool[k];
      const p = this.prepared[index];
      if ((p.letters & wanted) !== wanted) continue;
      const from = matchStart(p, q);
      if (from < 0) continue;
      matches[count++] = index;
      const score = total(p, align(p, q, from), from);
      const full = top.length >= limit;
      if (full && !this.before(score, index, topScore[top.length - 1], top[top.length - 1])) continue;
      let at = top.length;
      while (at > 0 && this.before(score, index, topScore[at - 1], top[at - 1])) at--;
      top.splice(at, 0, index);
      topScore.splice(at, 0, score);
      if (top.length > limit) {
        top.pop();
        topScore.pop();
      }
    }
    this.lastQuery = q;
    this.lastMatches = matches.slice(0, count);
    // Only the shown items need to know which letters matched.
    return top.map((index) => {
      const p = this.prepared[index];
      const from = matchStart(p, q);
      const hits: number[] = [];
      const score = align(p, q, from, hits);
      return { item: p.item, score: total(p, score, from), hits };
    });
  }

  /** True when item `a` with score `sa` ranks above item `b` with score `sb`. */
  private before(sa: number, a: number, sb: number, b: number): boolean {
    if (sa !== sb) return sa > sb;
    const la = this.prepared[a].item.label;
    const lb = this.prepared[b].item.label;
    if (la.length !== lb.length) return la.length < lb.length;
    return la < lb;
  }

  private everything(): Int32Array {
    return Int32Array.from(this.prepared.keys());
  }

  /** Recent files in their order, then the others by label. */
  private emptyQuery(limit: number): RankedItem[] {
    if (!this.browsing) {
      const recent = this.prepared
        .filter((p) => p.item.recent >= 0)
        .sort((a, b) => a.item.recent - b.item.recent);
      const rest = this.prepared.filter((p) => p.item.recent < 0);
      rest.sort((a, b) => (a.item.label < b.item.label ? -1 : a.item.label > b.item.label ? 1 : 0));
      this.browsing = [...recent, ...rest].map((p) => ({ item: p.item, score: 0, hits: [] }));
    }
    return this.browsing.slice(0, limit);
  }
}

// Generated Markdown documents for the page benchmarks: notes that look like
// real ones (headings, paragraphs in Russian and English with inline marks,
// bullet and numbered lists, tables, fenced code blocks, quotes), of a given
// size in bytes. The text comes from a seeded generator, so every run (and
// every machine) gets the same files.
//
// Two kinds: "notes", as users have them, with formulas (inline and display),
// task lists and lists nested two and three deep beside the rest; and
// "plain", the earlier documents without them, kept so that figures measured
// before stay comparable.

import { promises as fs } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
/** Where generated data lives (ignored by git). */
export const OUT_DIR = path.join(here, 'out');

/** Small deterministic PRNG (mulberry32). */
function rng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const RU_WORDS = (
  'заметка проект задача встреча неделя отчёт сервер данные файл папка поиск редактор текст ' +
  'список таблица пример решение вопрос ответ версия сборка проверка ошибка причина результат ' +
  'документ раздел глава план идея время работа команда клиент запрос настройка система модуль ' +
  'важно быстро медленно сегодня завтра вчера снова сначала потом всегда иногда обычно вместе ' +
  'новый старый большой маленький простой сложный удобный точный полный короткий длинный ' +
  'написать прочитать сохранить открыть закрыть найти заменить обновить проверить собрать'
).split(' ');

const EN_WORDS = (
  'note project task meeting week report server data file folder search editor text list ' +
  'table example decision question answer version build check error cause result document ' +
  'section chapter plan idea time work team client request setting system module important ' +
  'quickly slowly today tomorrow yesterday again first then always sometimes usually together ' +
  'new old large small simple complex handy exact full short long write read save open close ' +
  'find replace update verify assemble measure deploy review'
).split(' ');

const LANGS = ['ts', 'python', 'bash', 'json', 'sql', 'rust'];

const CODE: Record<string, string[]> = {
  ts: [
    'export function total(items: Item[]): number {',
    '  return items.reduce((sum, item) => sum + item.price * item.count, 0);',
    '}',
    'const byName = new Map(items.map((i) => [i.name, i]));',
    "if (!byName.has('draft')) throw new Error('missing draft');",
  ],
  python: [
    'def load(path):',
    '    with open(path, encoding="utf-8") as f:',
    '        return [line.rstrip("\\n") for line in f]',
    'for n, line in enumerate(load("notes.md"), 1):',
    '    print(f"{n:5} {line}")',
  ],
  bash: [
    'set -euo pipefail',
    'for f in notes/*.md; do',
    '  wc -w "$f"',
    'done | sort -n | tail -5',
    'rsync -a --delete notes/ backup/notes/',
  ],
  json: [
    '{',
    '  "name": "notes",',
    '  "version": 3,',
    '  "tags": ["work", "home"],',
    '  "draft": false',
    '}',
  ],
  sql: [
    'SELECT author, count(*) AS notes',
    'FROM note',
    "WHERE created > date('now', '-7 days')",
    'GROUP BY author',
    'ORDER BY notes DESC;',
  ],
  rust: [
    'fn main() -> std::io::Result<()> {',
    '    let text = std::fs::read_to_string("notes.md")?;',
    '    let words = text.split_whitespace().count();',
    '    println!("{words} words");',
    '    Ok(())',
    '}',
  ],
};

const INLINE_MATH = [
  'x^2 + y^2 = r^2',
  '\\alpha + \\beta',
  'O(n \\log n)',
  '\\frac{a}{b}',
  'e^{i\\pi} = -1',
  '\\sum_{i=1}^{n} x_i',
  '\\sqrt{2}',
  'f(x) \\le C \\cdot g(x)',
  '\\Delta t = 5\\,\\text{мс}',
  'p < 0.05',
];

const DISPLAY_MATH = [
  ['\\int_0^1 x^2 \\, dx = \\frac{1}{3}'],
  ['\\sum_{k=0}^{n} \\binom{n}{k} = 2^n'],
  ['\\begin{aligned}', 'a &= b + c \\\\', 'd &= \\frac{a}{2}', '\\end{aligned}'],
  ['\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1'],
  ['E = mc^2'],
  ['\\mathbf{A} = \\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}'],
  [
    '\\bar{x} = \\frac{1}{n} \\sum_{i=1}^{n} x_i, \\quad \\sigma^2 = \\frac{1}{n-1} \\sum_{i=1}^{n} (x_i - \\bar{x})^2',
  ],
];

export type DocumentKind = 'notes' | 'plain';

class Writer {
  private readonly parts: string[] = [];
  bytes = 0;
  constructor(
    private readonly r: () => number,
    private readonly limit: number,
    private readonly rich: boolean,
  ) {}

  get full(): boolean {
    return this.bytes >= this.limit;
  }

  int(lo: number, hi: number): number {
    return lo + Math.floor(this.r() * (hi - lo + 1));
  }
  pick<T>(xs: T[]): T {
    return xs[Math.floor(this.r() * xs.length)];
  }
  /** Adds a block; once the size is reached, the rest is dropped. */
  push(block: string): void {
    if (this.full) return;
    this.parts.push(block);
    this.bytes += Buffer.byteLength(block, 'utf8') + 2;
  }
  text(): string {
    return this.parts.join('\n\n') + '\n';
  }

  words(n: number, ru: boolean): string {
    const pool = ru ? RU_WORDS : EN_WORDS;
    const out: string[] = [];
    for (let i = 0; i < n; i++) out.push(this.pick(pool));
    return out.join(' ');
  }

  /** One sentence with an occasional inline mark, link or code span. */
  sentence(ru: boolean): string {
    const w = this.words(this.int(6, 16), ru).split(' ');
    const roll = this.r();
    const at = this.int(0, w.length - 1);
    if (roll < 0.12) w[at] = `**${w[at]}**`;
    else if (roll < 0.22) w[at] = `*${w[at]}*`;
    else if (roll < 0.3) w[at] = `\`${w[at]}()\``;
    else if (roll < 0.35) w[at] = `[${w[at]}](https://example.com/${w[at].length}/${this.int(1, 999)})`;
    else if (this.rich && roll < 0.38) w[at] = `$${this.pick(INLINE_MATH)}$`;
    const s = w.join(' ');
    return s[0].toUpperCase() + s.slice(1) + '.';
  }

  paragraph(): string {
    const ru = this.r() < 0.55;
    const n = this.int(2, 6);
    const out: string[] = [];
    for (let i = 0; i < n; i++) out.push(this.sentence(ru));
    return out.join(' ');
  }

  bulletList(): string {
    const out: string[] = [];
    const n = this.int(3, 6);
    for (let i = 0; i < n; i++) {
      out.push(`- ${this.sentence(this.r() < 0.5)}`);
      if (this.r() < 0.2) out.push(`  - ${this.sentence(this.r() < 0.5)}`);
    }
    return out.join('\n');
  }

  orderedList(): string {
    const out: string[] = [];
    const n = this.int(3, 5);
    for (let i = 1; i <= n; i++) out.push(`${i}. ${this.words(this.int(3, 9), this.r() < 0.5)}`);
    return out.join('\n');
  }

  table(): string {
    const ru = this.r() < 0.5;
    const head = ru ? '| Задача | Статус | Срок |' : '| Task | Status | Due |';
    const rows = [head, '| --- | --- | --- |'];
    const n = this.int(3, 6);
    for (let i = 0; i < n; i++) {
      rows.push(
        `| ${this.words(this.int(2, 4), ru)} | ${this.words(1, ru)} | 2026-${this.int(10, 12)}-${this.int(10, 28)} |`,
      );
    }
    return rows.join('\n');
  }

  code(): string {
    const lang = this.pick(LANGS);
    const lines = CODE[lang];
    const n = this.int(3, lines.length);
    const start = this.int(0, lines.length - n);
    return '```' + lang + '\n' + lines.slice(start, start + n).join('\n') + '\n```';
  }

  /** A list nested two or three deep, bullets and numbers mixed. */
  nestedList(): string {
    const out: string[] = [];
    for (let i = 1, n = this.int(2, 4); i <= n; i++) {
      out.push(`- ${this.words(this.int(2, 6), this.r() < 0.5)}`);
      for (let j = 1, m = this.int(1, 3); j <= m; j++) {
        out.push(`  ${j}. ${this.sentence(this.r() < 0.5)}`);
        if (this.r() < 0.4) out.push(`     - ${this.words(this.int(3, 8), this.r() < 0.5)}`);
      }
    }
    return out.join('\n');
  }

  taskList(): string {
    const out: string[] = [];
    for (let i = 0, n = this.int(3, 7); i < n; i++) {
      out.push(`- [${this.r() < 0.4 ? 'x' : ' '}] ${this.words(this.int(3, 10), this.r() < 0.5)}`);
      if (this.r() < 0.15) out.push(`  - [ ] ${this.words(this.int(2, 6), this.r() < 0.5)}`);
    }
    return out.join('\n');
  }

  displayMath(): string {
    return ['$$', ...this.pick(DISPLAY_MATH), '$$'].join('\n');
  }

  quote(): string {
    return `> ${this.sentence(this.r() < 0.5)}`;
  }

  section(no: number): void {
    const ru = this.r() < 0.5;
    this.push(`## ${no}. ${this.words(this.int(2, 5), ru).replace(/^./, (c) => c.toUpperCase())}`);
    for (let i = this.int(1, 3); i > 0; i--) this.push(this.paragraph());
    // The first section always has a formula and a task list, so that even the smallest note shows them.
    if (this.rich && no === 1) {
      this.push(this.displayMath());
      this.push(this.taskList());
    }
    if (this.r() < 0.7) this.push(this.bulletList());
    if (this.r() < 0.3) {
      this.push(`### ${this.words(this.int(2, 4), !ru)}`);
      this.push(this.paragraph());
    }
    if (this.r() < 0.35) this.push(this.table());
    if (this.r() < 0.3) this.push(this.code());
    if (this.r() < 0.2) this.push(this.orderedList());
    if (this.r() < 0.1) this.push(this.quote());
    if (this.rich) {
      if (this.r() < 0.2) this.push(this.taskList());
      if (this.r() < 0.15) this.push(this.nestedList());
      if (this.r() < 0.15) this.push(this.displayMath());
    }
    this.push(this.paragraph());
  }
}

/**
 * A Markdown document of about `bytes` bytes (UTF-8): whole blocks up to the
 * first one that reaches the size.
 * Its first line is "# {title}", which the benchmarks look for in the editor.
 */
export function markdownDocument(
  bytes: number,
  title: string,
  seed = 1,
  kind: DocumentKind = 'notes',
): string {
  const w = new Writer(rng(seed), bytes, kind === 'notes');
  w.push(`# ${title}`);
  w.push(w.paragraph());
  for (let no = 1; !w.full; no++) w.section(no);
  return w.text();
}

export interface BenchDocument {
  label: string;
  path: string;
  bytes: number;
  /** The text of the document's first heading. */
  title: string;
}

export const SIZES: Record<string, number> = { '2k': 2 * 1024, '1m': 1024 * 1024, '5m': 5 * 1024 * 1024 };

/** The suffix of the labels of the plain documents: "1m-plain" is the plain 1 MB one. */
export const PLAIN = '-plain';

/** The labels of the given sizes: the documents as users have them, then the plain ones. */
export function withPlain(sizes: string[]): string[] {
  return [...sizes, ...sizes.map((s) => s + PLAIN)];
}

/**
 * Returns the benchmark documents, writing each one that is missing or no
 * longer holds the generated text (after a run that edited the file, say).
 * A label is a size ("2k", "1m", "5m") for a document as users have them,
 * or a size with the suffix "-plain" for one without formulas, task lists or
 * deep lists.
 */
export async function benchDocuments(
  labels: string[] = withPlain(Object.keys(SIZES)),
): Promise<Map<string, BenchDocument>> {
  const dir = path.join(OUT_DIR, 'documents');
  await fs.mkdir(dir, { recursive: true });
  const out = new Map<string, BenchDocument>();
  for (const label of labels) {
    const plain = label.endsWith(PLAIN);
    const size = plain ? label.slice(0, -PLAIN.length) : label;
    if (!(size in SIZES)) throw new Error(`no benchmark document ${label}`);
    // The plain documents keep the titles, seeds and names they always had.
    const title = plain ? `Benchmark notes ${size}` : `Benchmark notes with formulas ${size}`;
    const file = path.join(dir, plain ? `notes-${size}.md` : `rich-${size}.md`);
    const seed = size.length * 7919 + SIZES[size];
    const text = markdownDocument(SIZES[size], title, seed, plain ? 'plain' : 'notes');
    const onDisk = await fs.readFile(file, 'utf8').catch(() => null);
    if (onDisk !== text) await fs.writeFile(file, text);
    out.set(label, { label, path: file, bytes: Buffer.byteLength(text, 'utf8'), title });
  }
  return out;
}

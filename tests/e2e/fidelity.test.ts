// Files stay as their author wrote them, in the running program: for small
// documents, one per kind of construct that a rendered editor tends to write
// back differently, opening and closing leaves the file byte for byte alone
// (its modification time too), and a one-word edit typed with real key
// presses, then saved with Ctrl+S, changes the edited block and nothing else.
//
// The documents run side by side in a few programs, each in its own world
// (display, window manager, bus, HOME).

import { execFile, spawn } from 'node:child_process';
import { promises as fs } from 'node:fs';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';

/** Long enough for every delayed update of the kit and for an autosave that should not happen. */
const OPEN_WAIT_MS = 3000;
const WORD = 'zebra';
const PROGRAMS = 3;

interface Fixture {
  name: string;
  text: string;
  /** A word of the block to edit: the word is typed right after it. */
  after: string;
}

const crlf = (s: string) => s.replace(/\n/g, '\r\n');

const fixtures: Fixture[] = [
  {
    name: 'bullet lists with -, * and +',
    text: '- dash one\n- dash two\n\nFirst paragraph.\n\n* star one\n* star two\n\nParagraph to edit.\n\n+ plus one\n+ plus two\n',
    after: 'Paragraph',
  },
  {
    name: 'an edited - list stays a - list',
    text: 'Before.\n\n- dash one\n- dash two\n\nAfter.\n',
    after: 'one',
  },
  {
    name: 'ordered lists with 4) and repeated 1.',
    text: '4) four\n5) five\n\nParagraph to edit.\n\n1. one\n1. one again\n1. and again\n',
    after: 'Paragraph',
  },
  {
    name: 'list continuations and their indentation',
    text: '-   wide item\n\n    its second paragraph\n\n1.  item\n    lazy line\n\nParagraph to edit.\n\n- a\n   - three-space child\n',
    after: 'Paragraph',
  },
  {
    name: 'reference links and their definitions',
    text:
      'See [the docs][1], [home][] and [faq].\n\nParagraph to edit.\n\n' +
      '[1]: https://example.org/docs\n[home]: https://example.org/ "Home"\n[faq]: <https://example.org/f a q>\n',
    after: 'Paragraph',
  },
  {
    name: 'an edited paragraph keeps its reference links',
    text: 'See [the docs][1], [home][] and [faq].\n\n[1]: https://example.org/docs\n[home]: https://example.org/\n[faq]: https://example.org/faq\n',
    after: 'See',
  },
  {
    name: '[TOC] and dollar amounts',
    text: '[TOC]\n\nIt costs $5 or $10 today.\n\nParagraph to edit.\n',
    after: 'Paragraph',
  },
  {
    name: 'an edited paragraph with $5 and [TOC] gains no escapes',
    text: '# Prices\n\nIt costs $5 or $10, see [TOC] and a_b_c.\n',
    after: 'costs',
  },
  {
    name: 'fences with ~~~, ``` and ```` and whole info strings',
    text:
      '~~~js run\nconsole.log(1)\n~~~\n\nParagraph to edit.\n\n```{.python .input}\nprint(1)\n```\n\n' +
      '````smart header="Example"\n```\ninner\n```\n````\n',
    after: 'Paragraph',
  },
  {
    name: 'thematic breaks ---, *** and ___',
    text: 'Above.\n\n---\n\nParagraph to edit.\n\n***\n\n___\n\nBelow.\n',
    after: 'Paragraph',
  },
  {
    name: 'setext headings',
    text: 'Title\n=====\n\nParagraph to edit.\n\nSection\n-------\n\nMore text.\n',
    after: 'Paragraph',
  },
  {
    name: 'padded and bare tables',
    text:
      '| Name  | Count |\n| :---- | ----: |\n| apple |     3 |\n| fig   |    12 |\n\nParagraph to edit.\n\n' +
      '|a|b|\n|-|-|\n|1|2|\n',
    after: 'Paragraph',
  },
  {
    name: 'trailing spaces, tabs and hard breaks',
    text: 'Two spaces  \nthen a line.\n\nParagraph to edit.\n\nBackslash\\\nbreak and a trailing space \n\nTab at the end\t\n',
    after: 'Paragraph',
  },
  {
    name: 'an edited paragraph keeps its two-space hard break',
    text: 'First line  \nsecond line to edit.\n\nAfter.\n',
    after: 'second',
  },
  {
    name: 'inline HTML with entities, HTML blocks and comments',
    text:
      'Use <code>a &gt; b</code> and AT&amp;T&nbsp;now.\n\nParagraph to edit.\n\n' +
      '<div align="center">\n  <b>x</b> &copy;\n</div>\n\n<!-- a note -->\n',
    after: 'Paragraph',
  },
  {
    name: 'an edited paragraph keeps the entities of its inline HTML',
    text: 'Use <code>a &gt; b</code> and AT&amp;T&nbsp;now.\n\nAfter.\n',
    after: 'Use',
  },
  {
    name: 'display math and a matrix with \\\\',
    text:
      '$$\nE = mc^2\n$$\n\nParagraph to edit.\n\n$$\n\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}\n$$\n\n' +
      'Inline $x^2$ text.\n',
    after: 'Paragraph',
  },
  {
    name: 'pictures with descriptions',
    text: '![Векторы](img/vectors.png)\n\nParagraph to edit.\n\n![Схема сети](img/net.png "Сеть")\n',
    after: 'Paragraph',
  },
  {
    name: 'empty list items',
    text: '1. one\n2.\n3. three\n\nParagraph to edit.\n\n- \n- b\n',
    after: 'Paragraph',
  },
  {
    name: 'CRLF line ends',
    text: crlf('# Title\n\n- a\n- b\n\nParagraph to edit.\n\n```\ncode\n```\n\nLast paragraph.\n'),
    after: 'Paragraph',
  },
  {
    name: 'no final line feed',
    text: 'Paragraph to edit.\n\n* item\n\nThe last line has no line feed',
    after: 'Paragraph',
  },
  {
    name: 'a byte-order mark',
    text: '\uFEFF# Title\n\nParagraph to edit.\n\nLast.\n',
    after: 'Paragraph',
  },
  {
    name: 'CRLF, a byte-order mark and no final line feed together',
    text: crlf('\uFEFFFirst  \nline.\n\nParagraph to edit.\n\n- item \n\nLast line'),
    after: 'Paragraph',
  },
  {
    name: 'tabs',
    text: '-\tone\n-\ttwo\n\n\tcode with a tab\n\nParagraph to edit.\n\nWord\tand tab.\n',
    after: 'Paragraph',
  },
  {
    name: 'front matter followed directly by a heading',
    text: '---\ntitle: Notes\ntags: [a, b]\n---\n# Heading right after\n\nParagraph to edit.\n',
    after: 'Paragraph',
  },
  {
    name: 'a leading YAML block closed by ...',
    text: '---\ntitle: Book\nversion: 0.31\n...\n\n# Introduction\n\nParagraph to edit.\n\n---\n\nAfter the rule.\n',
    after: 'Paragraph',
  },
  {
    name: 'a rule on the first line and another further down',
    text: '---\n\nIntroduction with a [link](https://example.org).\n\nParagraph to edit.\n\n---\n\nThe end.\n',
    after: 'Paragraph',
  },
  {
    name: 'Russian text',
    text: '# Заметки\n\nПервый абзац.\n\nВторой абзац для правки.\n\nТретий.\n',
    after: 'Второй',
  },
  {
    name: 'blank-line runs',
    text: 'First.\n\n\n\nParagraph to edit.\n\n\n<!-- hidden -->\n\n\nLast.\n',
    after: 'Paragraph',
  },
  {
    name: 'indented code, nested emphasis, escapes, < in text and empty links',
    text:
      '    indented code\n\n*foo **bar *baz* bim** bop*\n\nParagraph to edit.\n\n' +
      'Literal \\* star and 1\\. not a list, a < b, [](x) and <https://example.org>.\n',
    after: 'Paragraph',
  },
  {
    name: 'footnotes',
    text: 'Text with a note.[^1] And [^code].\n\nParagraph to edit.\n\n[^1]: A note.\n\n[^code]:\n        indented code\n',
    after: 'Paragraph',
  },
];

/** Where the block holding `after` starts and ends: between the blank lines around it. */
function blockAround(text: string, after: string): { start: number; end: number } {
  const at = text.indexOf(after);
  if (at < 0 || text.indexOf(after, at + 1) >= 0) throw new Error(`"${after}" must occur once`);
  const blank = /\r?\n(?:[ \t]*\r?\n)+/g;
  let start = 0;
  let end = text.length;
  for (const m of text.matchAll(blank)) {
    if (m.index + m[0].length <= at) start = m.index + m[0].length;
    else if (m.index > at) {
      end = m.index;
      break;
    }
  }
  return { start, end };
}

async function fileState(file: string): Promise<{ text: string; mtimeNs: bigint }> {
  const [text, stat] = await Promise.all([fs.readFile(file, 'utf8'), fs.stat(file, { bigint: true })]);
  return { text, mtimeNs: stat.mtimeNs };
}

/** Puts the caret right after `word` in the editor and gives the editor the focus. */
async function caretAfter(app: App, word: string): Promise<boolean> {
  return app.execute<boolean>(
    `const [word] = arguments;
     const view = document.querySelector('#editor .ProseMirror');
     const walker = document.createTreeWalker(view, NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       const i = node.data.indexOf(word);
       if (i < 0) continue;
       view.focus();
       const range = document.createRange();
       range.setStart(node, i + word.length);
       range.collapse(true);
       getSelection().removeAllRanges();
       getSelection().addRange(range);
       return true;
     }
     return false;`,
    [word],
  );
}

/** A few programs, each in its own world with a window manager; a test borrows one. */
class Programs {
  private idle: { env: TestEnv; app: App }[] = [];
  private waiting: (() => void)[] = [];
  private all = new Set<TestEnv>();

  async start(n: number): Promise<void> {
    await Promise.all(Array.from({ length: n }, async () => this.put(await this.fresh())));
  }

  private async fresh(): Promise<{ env: TestEnv; app: App }> {
    const env = await TestEnv.create();
    this.all.add(env);
    spawn('openbox', ['--sm-disable'], { env: env.vars(), stdio: 'ignore' });
    await waitFor(
      'the window manager',
      async () => {
        const { stdout } = await promisify(execFile)('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
          env: env.vars(),
        });
        return stdout.includes('window id');
      },
      60000,
    );
    return { env, app: await env.launch({ readyTimeoutMs: 60000 }) };
  }

  private put(p: { env: TestEnv; app: App }): void {
    this.idle.push(p);
    this.waiting.shift()?.();
  }

  async borrow<T>(use: (env: TestEnv, app: App) => Promise<T>): Promise<T> {
    while (!this.idle.length) await new Promise<void>((r) => this.waiting.push(r));
    const p = this.idle.shift()!;
    try {
      const result = await use(p.env, p.app);
      this.put(p);
      return result;
    } catch (e) {
      // A program left mid-way (a prompt, unsaved text) is not handed on.
      this.all.delete(p.env);
      void p.env.dispose();
      this.fresh().then(
        (q) => this.put(q),
        () => undefined,
      );
      throw e;
    }
  }

  async dispose(): Promise<void> {
    await Promise.all([...this.all].map((env) => env.dispose()));
  }
}

// Generous limits: the programs start together, on a machine that may be busy.
describe.concurrent('a file opened, left, edited in one block and saved', { timeout: 120000 }, () => {
  const programs = new Programs();

  beforeAll(async () => {
    await programs.start(PROGRAMS);
  }, 180000);

  afterAll(async () => {
    await programs.dispose();
  });

  it.for(fixtures)('$name', async ({ name, text, after }, { expect }) => {
    const { start, end } = blockAround(text, after);
    const edited = text.slice(start, end).replace(after, `${after} ${WORD}`);

    await programs.borrow(async (env, app) => {
      const file = await env.file(`${name.replace(/[^\p{L}\p{N}]+/gu, '-')}.md`, text);
      const before = await fileState(file);

      // Open, wait, close: nothing is written, not even the same bytes.
      await app.openThroughEvent(file, 20000);
      await sleep(OPEN_WAIT_MS);
      expect((await app.documentState()).dirty, 'dirty right after opening').toBe(false);
      expect(await fileState(file), 'the file after opening').toEqual(before);
      await app.keys('ctrl+w');
      await waitFor('the close', async () => (await app.documentState()).currentPath === null);
      expect(await fileState(file), 'the file after closing').toEqual(before);

      // Open, type one word into one block, save.
      await app.openThroughEvent(file, 20000);
      await waitFor(`"${after}" in the editor`, () => caretAfter(app, after));
      await sleep(100);
      await app.typeText(` ${WORD}`);
      await waitFor('the edit', async () => (await app.documentState()).dirty);
      await app.keys('ctrl+s');
      const saved = await waitFor(
        'the save',
        async () => {
          const now = await fs.readFile(file, 'utf8');
          return now.includes(WORD) && !(await app.documentState()).dirty && now;
        },
        20000,
      );
      const savedEnd = saved.length - (text.length - end);
      expect(saved.slice(0, start), 'the blocks before the edited one').toBe(text.slice(0, start));
      expect(saved.slice(savedEnd), 'the blocks after the edited one').toBe(text.slice(end));
      expect(saved.slice(start, savedEnd), 'the edited block').toBe(edited);
    });
  });
});

import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import {
  drawFirstScreen,
  hasMath,
  readMarkdown,
  shownSource,
  type RenderMath,
} from '../../../page/document/first_screen';

const head = (text: string, complete = true) => ({ text, complete, path: '/n/a.md' });

describe('the part of the start-up document drawn', () => {
  it.each([
    ['a whole document as it is', head('# T\n\ntext\n'), '# T\n\ntext\n'],
    ['without the byte-order mark', head('\uFEFF# T\n'), '# T\n'],
    ['without the front-matter block', head('---\ntitle: x\n---\n# T\n'), '# T\n'],
    [
      'of a partial head, the blocks before its last blank line',
      head('# T\n\none\n\ntwo cut he', false),
      '# T\n\none\n',
    ],
    ['nothing of a partial head without a blank line', head('one long paragraph cut', false), null],
    ['nothing while the front matter goes on past the head', head('---\ntitle: x\nmore: y', false), null],
    ['nothing of a document of front matter alone', head('---\nonly\n---\n'), null],
    ['nothing of an empty or blank document', head(' \n\n'), null],
  ])('%s', (_, given, shown) => {
    expect(shownSource(given)).toBe(shown);
  });
});

describe('formulas', () => {
  it.each([
    ['inline', 'a $x^2$ b', true],
    ['display', '$$\nx\n$$\n', true],
    ['a LaTeX code block', '```latex\nx\n```\n', true],
    ['inside a list', '- item $y$\n', true],
    ['none', '# T\n\nprice: 5 dollars\n', false],
  ])('%s: %s', (_, markdown, found) => {
    expect(hasMath(readMarkdown(markdown))).toBe(found);
  });
});

describe('the first screen', () => {
  let typeset: ReturnType<typeof vi.fn<RenderMath>>;
  const draw = (markdown: string) => drawFirstScreen(readMarkdown(markdown), typeset);
  const blocks = (screen: HTMLElement) => [...screen.querySelector('.ProseMirror')!.children];

  beforeEach(() => {
    typeset = vi.fn<RenderMath>((tex, into) => {
      into.textContent = `[${tex}]`;
    });
  });

  it('draws one element per block, in the elements the editor uses', () => {
    const screen = draw(
      '# Head\n\npara\n\n- a\n- b\n\n1. x\n\n> q\n\n---\n\n| a |\n|---|\n| 1 |\n\n```js\nlet a;\n```\n\n$$\nx\n$$\n\n![p](p.png)\n\n[r]: https://example.com\n',
    );
    expect(screen.id).toBe('first-screen');
    expect(screen.className).toBe('milkdown');
    expect(blocks(screen).map((b) => `${b.tagName.toLowerCase()}.${b.className}`)).toEqual([
      'h1.',
      'p.',
      'ul.',
      'ol.',
      'blockquote.',
      'hr.',
      'div.milkdown-table-block',
      'div.milkdown-code-block',
      'div.milkdown-code-block',
      'div.milkdown-image-block',
    ]);
  });

  it('labels list items as the editor does', () => {
    const screen = draw('- bullet\n\n3. third\n4. fourth\n\n- [ ] open\n- [x] done\n');
    const labels = [...screen.querySelectorAll<HTMLElement>('.milkdown-list-item-block .label')].map((l) => [
      l.className,
      l.textContent,
      l.dataset.picture ?? null,
    ]);
    expect(labels).toEqual([
      ['milkdown-icon label bullet', '', 'bullet'],
      ['milkdown-icon label ordered', '3.', null],
      ['milkdown-icon label ordered', '4.', null],
      ['milkdown-icon label unchecked', '', 'unchecked'],
      ['milkdown-icon label checked', '', 'checked'],
    ]);
  });

  it('typesets formulas inline and as the preview of a LaTeX block, with their source beside', () => {
    const screen = draw('Sum $a_1$ here.\n\n$$\n\\frac{1}{2}\n$$\n');
    expect(typeset.mock.calls.map(([tex, , display]) => [tex, display])).toEqual([
      ['a_1', false],
      ['\\frac{1}{2}', true],
    ]);
    expect(screen.querySelector('[data-type="math_inline"]')!.textContent).toBe('[a_1]');
    const block = screen.querySelector('.milkdown-code-block')!;
    expect(block.querySelector('.language-button')!.textContent).toBe('LaTeX');
    expect(block.querySelector('.cm-content')!.textContent).toBe('\\frac{1}{2}');
    expect(block.querySelector('.preview')!.textContent).toBe('[\\frac{1}{2}]');
  });

  it('shows a formula as its source when it cannot be typeset or the typesetter is not there', () => {
    typeset.mockImplementation(() => {
      throw new Error('bad');
    });
    expect(draw('a $\\bad{$ b').querySelector('[data-type="math_inline"]')!.textContent).toBe('\\bad{');
    const bare = drawFirstScreen(readMarkdown('a $x$ b'), null);
    expect(bare.querySelector('[data-type="math_inline"]')!.textContent).toBe('x');
  });

  it('numbers the lines of a code block and keeps its text as it is', () => {
    const block = draw('```py\nif x:\n\n    pass\n```\n').querySelector('.milkdown-code-block')!;
    expect(block.querySelector('.language-button')!.textContent).toBe('py');
    expect([...block.querySelectorAll('.cm-gutterElement')].map((g) => g.textContent)).toEqual([
      '1',
      '2',
      '3',
    ]);
    expect([...block.querySelectorAll('.cm-line')].map((l) => l.textContent)).toEqual([
      'if x:',
      '',
      '    pass',
    ]);
  });

  it('lays a table out with its header row and the columns’ alignment', () => {
    const table = draw('| l | c | r |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n').querySelector('table')!;
    expect([...table.querySelectorAll('tr')].map((r) => r.dataset.isHeader ?? '')).toEqual(['true', '']);
    expect([...table.querySelectorAll('th')].map((c) => [c.textContent, c.style.textAlign])).toEqual([
      ['l', 'left'],
      ['c', 'center'],
      ['r', 'right'],
    ]);
  });

  it('shows a line break inside a paragraph as the editor’s own space', () => {
    const p = draw('one\ntwo  \nthree\n').querySelector('p')!;
    // A soft break is a space of its own; two spaces before the line end make a hard one.
    expect(
      [...p.childNodes].map((n) =>
        n instanceof Element ? `${n.tagName.toLowerCase()}:${n.textContent}` : n.textContent,
      ),
    ).toEqual(['one', 'span: ', 'two', 'br:', 'three']);
  });

  it('leaves nothing of the document that could run, fetch or lead anywhere', () => {
    const screen = draw(
      '<script>alert(1)</script>\n\n<img src="x" onerror="alert(2)">\n\nA [link](javascript:alert(3)) and <b onclick="alert(4)">tag</b> ![p](http://example.com/p.png)\n\n<iframe src="https://example.com"></iframe>\n',
    );
    expect(
      screen.querySelectorAll('script, img, iframe, b, [onerror], [onclick], [href], [src]'),
    ).toHaveLength(0);
    expect(screen.textContent).toContain('<script>alert(1)</script>');
    expect(screen.textContent).toContain('<b onclick="alert(4)">');
    expect(screen.querySelector('a')!.textContent).toBe('link');
  });
});

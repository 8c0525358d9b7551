// The formula typesetter is fetched when first needed: a formula drawn before
// it arrives shows its source and is typeset in place once it is in; a
// document without formulas never fetches it.

import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { startEditor } from './editor_instance';

const KATEX = '../../../page/node_modules/katex/dist/katex.mjs';

type Typesetter = typeof import('../../../page/document/formula_typesetter');
let fetches: number;

/** The page's modules as a fresh page has them: nothing fetched yet. */
async function fresh(): Promise<Typesetter> {
  vi.resetModules();
  vi.doMock(KATEX, async (original) => {
    fetches += 1;
    return original();
  });
  return import('../../../page/document/formula_typesetter');
}

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeEach(() => {
  fetches = 0;
  document.body.replaceChildren();
});

describe('the typesetter in place of the kit’s', () => {
  it('shows the source of a formula drawn before it is in, and typesets it once it is', async () => {
    const typesetter = await fresh();
    const element = document.createElement('span');
    typesetter.default.render('a^2 + b_1', element, { throwOnError: false });
    expect(element.textContent).toBe('a^2 + b_1');
    expect(element.className).toBe(typesetter.PENDING_FORMULA_CLASS);

    await typesetter.loadTypesetter();
    expect(element.classList.contains(typesetter.PENDING_FORMULA_CLASS)).toBe(false);
    expect(element.querySelector('.katex math')).not.toBeNull();
    expect(element.querySelector('.katex-html')?.textContent).not.toBe('');
    expect(fetches).toBe(1);

    const later = document.createElement('span');
    typesetter.default.render('x', later);
    expect(later.querySelector('.katex')).not.toBeNull();
  });

  it('leaves alone an element whose text was replaced while it waited', async () => {
    const typesetter = await fresh();
    const element = document.createElement('span');
    typesetter.default.render('x', element);
    element.textContent = 'something else';
    await typesetter.loadTypesetter();
    expect(element.innerHTML).toBe('something else');
  });

  it.each([
    [
      'a source, escaped, before it is in',
      false,
      /^<span class="formula-pending">a &lt; b \\&amp; c<\/span>$/,
    ],
    ['the typeset formula once it is in', true, /^<span class="katex-display">.*<math/],
  ])('gives as HTML %s', async (_case, loaded, expected) => {
    const typesetter = await fresh();
    if (loaded) await typesetter.loadTypesetter();
    expect(
      typesetter.default.renderToString('a < b \\& c', { displayMode: true, throwOnError: false }),
    ).toMatch(expected);
  });

  it.each([
    ['# Notes\n\nNo formulas here.\n', false],
    ['Costs $5.\n', true],
    ['$$\nx\n$$\n', true],
  ])('is fetched ahead for %j: %s', async (markdown, fetched) => {
    const typesetter = await fresh();
    typesetter.prefetchTypesetterFor(markdown);
    await settle(50);
    if (fetched) await vi.waitFor(() => expect(typesetter.typesetterLoaded()).toBe(true));
    expect(fetches).toBe(fetched ? 1 : 0);
  });
});

// Each test builds the page's modules and the editor kit afresh, which takes
// seconds on a busy machine.
describe('in the editor', { timeout: 20000 }, () => {
  type DocumentEditor = import('../../../page/document/editor').DocumentEditor;

  async function openInEditor(markdown: string): Promise<{ editor: DocumentEditor; root: HTMLElement }> {
    await fresh();
    const root = document.createElement('div');
    root.id = 'editor';
    document.body.append(root);
    const editor = await startEditor(root, () => undefined);
    await editor.load(markdown);
    return { editor, root };
  }

  it('typesets the inline formulas of a document and writes them back unchanged', async () => {
    const text = 'Euler: $e^{i\\pi} + 1 = 0$ and $$x_1$$.\n';
    const { editor, root } = await openInEditor(text);
    await vi.waitFor(() => {
      const formulas = [...root.querySelectorAll<HTMLElement>('span[data-type="math_inline"]')];
      expect(formulas).toHaveLength(2);
      for (const formula of formulas) {
        expect(formula.querySelector('.katex')).not.toBeNull();
        expect(formula.classList.contains('formula-pending')).toBe(false);
      }
    });
    expect(fetches).toBe(1);
    expect(editor.fullMarkdown()).toBe(text);
  });

  it('never fetches the typesetter for a document without formulas', async () => {
    const { editor } = await openInEditor('# Title\n\n- a list\n\n```js\nlet a = 1;\n```\n');
    await settle(100);
    expect(fetches).toBe(0);
    expect(editor.fullMarkdown()).toContain('let a = 1;');
  });
});

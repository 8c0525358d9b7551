// Formulas and code blocks in the running program, whose start-up script
// leaves out the formula typesetter and the code editor: a note with both
// fetches them from the embedded page and shows its formulas typeset and its
// code coloured, with the block's language and copy button; a code block
// typed into a note without one keeps every key while its code editor comes.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import { caretInFirstParagraph } from './support/typing';

const NOTE = [
  '# Формулы и код',
  '',
  'Euler wrote $e^{i\\pi} + 1 = 0$ in a line.',
  '',
  '$$',
  '\\int_0^1 x^2 \\, dx = \\frac{1}{3}',
  '$$',
  '',
  '```js',
  'const answer = 42; // the answer',
  '```',
  '',
  'The end.',
  '',
].join('\n');

describe('a note with formulas and code', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    const note = await env.file('notes/maths.md', NOTE);
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('shows the inline formula typeset', async () => {
    const inline = await waitFor('the inline formula typeset', () =>
      app.execute<{ mathml: string; source: boolean } | null>(`
        const f = document.querySelector('#editor span[data-type="math_inline"]');
        const math = f && f.querySelector('.katex .katex-mathml math');
        return math ? { mathml: math.textContent, source: f.classList.contains('formula-pending') } : null;`),
    );
    expect(inline.mathml).toContain('π');
    expect(inline.source).toBe(false);
  });

  it('shows the display formula typeset below its source', async () => {
    const display = await waitFor('the display formula typeset', () =>
      app.execute<string | null>(`
        const block = [...document.querySelectorAll('#editor .milkdown-code-block')]
          .find((b) => b.textContent.includes('\\\\int_0^1'));
        const math = block && block.querySelector('.preview .katex-display .katex-mathml math');
        return math ? math.textContent : null;`),
    );
    expect(display).toContain('∫');
  });

  it('colours the code block and shows its language and copy button', async () => {
    const code = await waitFor('the code block coloured', () =>
      app.execute<{ language: string; copy: boolean; colours: number; text: string } | null>(`
        const block = [...document.querySelectorAll('#editor .milkdown-code-block')]
          .find((b) => b.querySelector('.cm-content') && b.textContent.includes('answer'));
        if (!block) return null;
        const content = block.querySelector('.cm-content');
        const colours = new Set([...content.querySelectorAll('.cm-line span')]
          .map((s) => getComputedStyle(s).color));
        colours.add(getComputedStyle(content.querySelector('.cm-line')).color);
        if (colours.size < 3) return null;
        return { language: block.querySelector('.language-button').textContent.trim(),
                 copy: !!block.querySelector('.copy-button'), colours: colours.size,
                 text: content.textContent };`),
    );
    expect(code.text).toBe('const answer = 42; // the answer');
    expect(code.language).toMatch(/^js/i);
    expect(code.copy).toBe(true);
  });

  it('keeps the text as it was', async () => {
    expect(await app.markdown()).toBe(NOTE);
    expect((await app.documentState()).dirty).toBe(false);
  });
});

describe('a code block typed into a note that had none', () => {
  let env: TestEnv;

  afterAll(async () => {
    await env?.dispose();
  });

  it('keeps every key typed right after the fence, and the code gets its code editor', async () => {
    env = await TestEnv.create();
    const note = await env.file('notes/words.md', '# Words\n\nfirst paragraph\n');
    const app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
    await caretInFirstParagraph(app);
    await app.keys('Return');
    // The fence and a space make the block; the code follows at once.
    await app.typeText('```js const answer = 42;');
    const code = await waitFor('the whole code in its code editor', () =>
      app.execute<string | null>(`
        const content = document.querySelector('#editor .milkdown-code-block .cm-content');
        return content && content.textContent.endsWith(';') ? content.textContent : null;`),
    );
    expect(code).toBe('const answer = 42;');
    expect(await app.markdown()).toContain('```js\nconst answer = 42;\n```');
  });
});

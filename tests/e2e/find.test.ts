// Find and replace in the open document, and the search across its folder, in
// the running program: real key presses and clicks, the highlights in the
// editor, one undo for a replace-all, hits read from real files by the host.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { click } from './support/ui';

const execFileP = promisify(execFile);

// Enough paragraphs around the code block that it starts out of view and the
// area can scroll any match to its resting place.
const FILLER = Array.from({ length: 40 }, (_, i) => `Filler paragraph number ${i + 1}.`).join('\n\n');

const NOTE = [
  '# Заметки',
  '',
  'alpha one, alpha two, alpha three.',
  '',
  'Plain **a**b here.',
  '',
  'the end half',
  '',
  'start again',
  '',
  FILLER,
  '',
  '```text',
  // A long block: its line with the match lies far below the block's top.
  ...Array.from({ length: 60 }, (_, i) => (i === 45 ? 'codeword in a block' : `code line ${i + 1}`)),
  '```',
  '',
  'Сегодня план готов.',
  '',
  FILLER,
  '',
].join('\n');

interface Panel {
  hidden: boolean;
  mode: string | null;
  counter: string;
  query: string;
  focusInQuery: boolean;
  /** Texts of the highlighted pieces, the current match's pieces marked with "*". */
  highlights: string[];
}

function panel(app: App): Promise<Panel> {
  return app.execute<Panel>(`
    const p = document.getElementById('find-panel');
    const q = document.getElementById('find-query');
    return {
      hidden: p.hidden,
      mode: p.dataset.mode ?? null,
      counter: document.getElementById('find-counter').textContent,
      query: q.value,
      focusInQuery: document.activeElement === q,
      highlights: [...document.querySelectorAll('#editor .find-match, #editor .find-match-current')].map(
        (e) => (e.classList.contains('find-match-current') ? '*' : '') + e.textContent),
    };`);
}

interface Results {
  hidden: boolean;
  title: string;
  rows: { text: string; title: string }[];
}

function results(app: App): Promise<Results> {
  return app.execute<Results>(`
    return {
      hidden: document.getElementById('folder-results').hidden,
      title: document.getElementById('folder-results-title').textContent,
      rows: [...document.querySelectorAll('#folder-results-body .folder-hit')].map((r) => ({
        text: r.textContent,
        title: r.title,
      })),
    };`);
}

function counterIs(app: App, text: string, query?: string): Promise<Panel> {
  return waitFor(`the counter "${text}"`, async () => {
    const p = await panel(app);
    return p.counter === text && (query === undefined || p.query === query) && p;
  });
}

/** Opens the panel with a shortcut and types the query over the remembered one. */
async function search(app: App, shortcut: string, query: string, counter: string): Promise<Panel> {
  await app.keys(shortcut);
  await waitFor('the query field focused', async () => (await panel(app)).focusInQuery);
  await app.typeText(query);
  return counterIs(app, counter, query);
}

/** Top of an element (a script expression) relative to the top of #editor's visible part, once scrolling rests. */
async function restingOffset(app: App, element: string): Promise<number> {
  let last = NaN;
  return waitFor(
    'the scroll to come to rest',
    async () => {
      const now = await app.execute<number>(
        `const area = document.getElementById('editor');
         const el = ${element};
         return el ? el.getBoundingClientRect().top - area.getBoundingClientRect().top : NaN;`,
      );
      const still = Math.abs(now - last) < 0.5;
      last = now;
      return still && now;
    },
    10000,
    150,
  );
}

async function closePanels(app: App): Promise<void> {
  for (let i = 0; i < 3 && !(await panel(app)).hidden; i++) await app.keys('Escape');
  await waitFor('the find panel closed', async () => (await panel(app)).hidden);
}

describe('find and replace in the running program', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;
  let notePath: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    notes = path.join(env.work, 'notes');
    notePath = await env.file('notes/doc.md', NOTE);
    await env.file('notes/other.md', '# Other\n\nno match here\n    alpha in other  \n');
    await env.file('notes/sub/deep.md', 'Alpha at the top\r\nsecond\r\n');
    await env.file('notes/sub/plain.txt', 'alpha in a text file\n');
    await env.file('notes/.hidden/secret.md', 'alpha hidden\n');
    await env.file('notes/node_modules/pkg/readme.md', 'alpha in a package\n');
    app = await env.launch({ args: [notePath] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === notePath);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('Ctrl+F and typing highlight every match; Enter steps on and wraps, Shift+Enter steps back', async () => {
    const found = await search(app, 'ctrl+f', 'alpha', '1/3');
    expect(found).toMatchObject({ hidden: false, mode: 'find', query: 'alpha' });
    expect(found.highlights).toEqual(['*alpha', 'alpha', 'alpha']);
    for (const counter of ['2/3', '3/3', '1/3']) {
      await app.keys('Return');
      await counterIs(app, counter);
    }
    await app.keys('shift+Return');
    const back = await counterIs(app, '3/3');
    expect(back.highlights).toEqual(['alpha', 'alpha', '*alpha']);
    await shot(env, 'find-highlights');
    await app.keys('shift+Return');
    await counterIs(app, '2/3');
  });

  it('"ab" over a bold "a" and a plain "b" is one match; nothing matches across paragraphs', async () => {
    const ab = await search(app, 'ctrl+f', 'ab', '1/1');
    // One match drawn in two pieces, one inside the bold text.
    expect(ab.highlights).toEqual(['*a', '*b']);
    expect(
      await app.execute<boolean>(
        `return !!document.querySelector('#editor strong .find-match-current, #editor .find-match-current strong');`,
      ),
    ).toBe(true);

    for (const query of ['halfstart', 'half start', 'half\u00a0start']) {
      const none = await search(app, 'ctrl+f', query, '0/0');
      expect(none.highlights).toEqual([]);
    }
    await search(app, 'ctrl+f', 'end half', '1/1');
  });

  it('a match deep in a long code block counts, and its line is scrolled to 120 px below the top', async () => {
    const before = await app.execute<number>(`return document.getElementById('editor').scrollTop;`);
    await search(app, 'ctrl+f', 'codeword', '1/1');
    const line = `[...document.querySelectorAll('#editor .cm-line')].find((l) => l.textContent.startsWith('codeword'))`;
    const offset = await restingOffset(app, line);
    const scrolled = await app.execute<number>(`return document.getElementById('editor').scrollTop;`);
    expect(scrolled).toBeGreaterThan(before + 200);
    expect(Math.abs(offset - 120)).toBeLessThan(4);
    // The block's code editor, built only as it came into view, draws the match.
    const drawn = `[...document.querySelectorAll('#editor .cm-editor .find-match, #editor .cm-editor .find-match-current')]
      .map((e) => (e.classList.contains('find-match-current') ? '*' : '') + e.textContent)`;
    expect(
      await waitFor(
        'the match drawn in the code block',
        async () => (await app.execute<string[]>(`return ${drawn};`)).join() || null,
      ),
    ).toBe('*codeword');
    // Another query moves the highlights there too; closing the panel clears them.
    await search(app, 'ctrl+f', 'code line 4', '1/10');
    expect(
      await waitFor(
        'the new matches',
        async () =>
          (await app.execute<string[]>(`return ${drawn};`)).length === 10 &&
          app.execute<string[]>(`return ${drawn};`),
      ),
    ).toEqual(['*code line 4', ...Array(9).fill('code line 4')]);
    await closePanels(app);
    expect(await app.execute<string[]>(`return ${drawn};`)).toEqual([]);
  });

  it('ПЛАН finds "план", and the case switch makes it miss', async () => {
    await search(app, 'ctrl+f', 'ПЛАН', '1/1');
    const offset = await restingOffset(app, `document.querySelector('#editor .find-match-current')`);
    expect(Math.abs(offset - 120)).toBeLessThan(4);
    await app.session.click(await app.session.findElement('#find-case'));
    await counterIs(app, '0/0');
    expect(
      await app.execute(`return document.getElementById('find-case').getAttribute('aria-pressed');`),
    ).toBe('true');
    await app.session.click(await app.session.findElement('#find-case'));
    await counterIs(app, '1/1');
    await closePanels(app);
    expect((await panel(app)).highlights).toEqual([]);
  });

  it('Ctrl+H, "Заменить всё" replaces each match once in one step; one Ctrl+Z brings the text back', async () => {
    const original = await app.markdown();
    const opened = await search(app, 'ctrl+h', 'alpha', '1/3');
    expect(opened.mode).toBe('replace');
    await app.session.click(await app.session.findElement('#find-replacement'));
    await app.typeText('alphaalpha');
    await app.session.click(await app.session.findElement('#find-replace-all'));
    // Each original match doubled once; the search then finds the six new ones.
    const after = await counterIs(app, '1/6');
    expect(after.highlights).toHaveLength(6);
    const replaced = await app.markdown();
    expect(replaced).toContain('alphaalpha one, alphaalpha two, alphaalpha three.');
    expect(replaced.replace(/alphaalpha/g, 'alpha')).toBe(original);

    // The focus is on the button, outside any field: the shortcut undoes in the editor.
    await app.keys('ctrl+z');
    await waitFor('one undo to restore the text', async () => (await app.markdown()) === original);
    // While the panel is open the counter follows the document.
    await counterIs(app, '1/3');
    await closePanels(app);
  });

  it('keys typed into the document while the panel is open recount and redraw at once, in a code block too', async () => {
    const original = await app.markdown();
    await search(app, 'ctrl+f', 'alpha', '1/3');
    await app.keys('Return');
    await counterIs(app, '2/3');
    const paragraph = `return [...document.querySelectorAll('#editor p')].find((p) => p.textContent === 'start again');`;
    await click(app, paragraph);
    await waitFor('the caret in the paragraph', () =>
      app.execute<boolean>(`return document.activeElement?.classList.contains('ProseMirror') ?? false;`),
    );
    await app.typeText(' alpha ');
    const typed = await counterIs(app, '1/4');
    expect(typed.hidden).toBe(false);
    expect(typed.highlights).toEqual(['*alpha', 'alpha', 'alpha', 'alpha']);
    // Breaking the typed match takes it away; the first match stays current.
    await app.keys('BackSpace', 'BackSpace', 'BackSpace');
    expect((await counterIs(app, '1/3')).highlights).toEqual(['*alpha', 'alpha', 'alpha']);
    await app.keys('BackSpace', 'BackSpace', 'BackSpace', 'BackSpace');

    const codeLine = `return [...document.querySelectorAll('#editor .cm-line')].find((l) => l.textContent === 'code line 3');`;
    await click(app, codeLine);
    await waitFor('the caret in the code block', () =>
      app.execute<boolean>(`return !!document.activeElement?.closest('.cm-editor');`),
    );
    await app.typeText('alpha');
    await counterIs(app, '1/4');
    const inCode = `return [...document.querySelectorAll('#editor .cm-editor .find-match, #editor .cm-editor .find-match-current')].map((e) => e.textContent);`;
    expect(
      await waitFor('the typed match drawn in the code block', async () => {
        const drawn = await app.execute<string[]>(inCode);
        return drawn.length > 0 && drawn;
      }),
    ).toEqual(['alpha']);
    await app.keys('BackSpace', 'BackSpace', 'BackSpace', 'BackSpace', 'BackSpace');
    await counterIs(app, '1/3');
    expect(await app.execute<string[]>(inCode)).toEqual([]);
    await waitFor('the text as it was', async () => (await app.markdown()) === original);
    await closePanels(app);
  });

  it('search_dir answers the page with the keys of its records in their fixed order', async () => {
    const json = await app.invokeJson('search_dir', {
      root: path.join(notes, 'sub'),
      query: 'alpha',
      caseSensitive: false,
    });
    expect(json).toBe(
      JSON.stringify({
        hits: [{ path: path.join(notes, 'sub/deep.md'), line_no: 1, line: 'Alpha at the top' }],
        truncated: false,
      }),
    );
  });

  it('Ctrl+Shift+F and Enter list the hits of the real files; a click on one opens its file', async () => {
    // Leave no unsaved change for the open to ask about.
    await app.execute(`document.querySelector('#editor .ProseMirror').focus();`);
    await app.keys('ctrl+s');
    await waitFor('the document saved', async () => !(await app.documentState()).dirty);

    await app.keys('ctrl+shift+f');
    await waitFor('the folder mode', async () => {
      const p = await panel(app);
      return p.mode === 'folder' && p.focusInQuery;
    });
    await app.typeText('ALPHA');
    await sleep(300);
    expect((await results(app)).hidden).toBe(true); // only Enter sends the query
    await app.keys('Return');

    const hostOrder = await app.invoke<{ hits: { path: string; line_no: number; line: string }[] }>(
      'search_dir',
      { root: notes, query: 'ALPHA', caseSensitive: false },
    );
    const shown = await waitFor('the hits', async () => {
      const r = await results(app);
      return r.title.startsWith(`${notes}: `) && r;
    });
    expect(shown.hidden).toBe(false);
    expect(shown.title).toBe(`${notes}: совпадений «ALPHA» — 3`);
    expect(shown.rows).toEqual(
      hostOrder.hits.map((h) => ({
        text: `${path.basename(h.path)}:${h.line_no} ${h.line.trim()}`,
        title: h.path,
      })),
    );
    expect(shown.rows.map((r) => r.text).sort()).toEqual([
      'deep.md:1 Alpha at the top',
      'doc.md:3 alpha one, alpha two, alpha three.',
      'other.md:4 alpha in other',
    ]);

    await shot(env, 'find-folder-results');

    const other = path.join(notes, 'other.md');
    const row = await app.execute<unknown>(
      `return [...document.querySelectorAll('#folder-results-body .folder-hit')].find((r) => r.title === arguments[0]);`,
      [other],
    );
    await app.session.click(row as never);
    await waitFor('the hit file open', async () => (await app.documentState()).currentPath === other);
    // The results stay; a new document hides the find panel.
    expect((await results(app)).hidden).toBe(false);
    expect((await panel(app)).hidden).toBe(true);
    expect(await app.markdown()).toContain('alpha in other');
  });

  it('the shortcuts go by key position under a Russian layout', async () => {
    await promisify(execFile)('setxkbmap', ['ru'], { env: env.vars() });
    try {
      for (const [keys, mode] of [
        ['ctrl+Cyrillic_a', 'find'],
        ['ctrl+Cyrillic_er', 'replace'],
        ['ctrl+shift+Cyrillic_a', 'folder'],
      ]) {
        await app.keys(keys);
        await waitFor(`the ${mode} mode`, async () => {
          const p = await panel(app);
          return !p.hidden && p.mode === mode && p.focusInQuery;
        });
      }
    } finally {
      await promisify(execFile)('setxkbmap', ['us'], { env: env.vars() });
    }
  });
});

/** A picture of the screen for looking at by hand (kept under /tmp), when an X dump tool is there. */
async function shot(env: TestEnv, name: string): Promise<void> {
  const dir = process.env.QUILTPAD_E2E_SHOTS;
  if (!dir) return;
  await fs.mkdir(dir, { recursive: true });
  await execFileP('import', ['-window', 'root', path.join(dir, `${name}.png`)], { env: env.vars() }).catch(
    () => undefined,
  );
}

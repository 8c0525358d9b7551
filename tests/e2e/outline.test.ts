// The outline panel in the running program, driven by real key presses and
// clicks under a window manager: its shortcut shows it with the keyboard in
// it, it lists a note's nested headings, follows typing, marks the heading
// the caret is under, jumps by click and by Enter, and stays shown across a
// restart.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import { startWindowManager } from './support/typing';
import { click, clickAt, pointOf } from './support/ui';

/** Paragraphs enough to push the next heading out of the first screen. */
const filler = (name: string) =>
  Array.from({ length: 30 }, (_, i) => `Paragraph ${i + 1} about ${name}, long enough to take a line.`).join(
    '\n\n',
  );

const NOTE = [
  '# Handbook',
  filler('the handbook'),
  '## Setup',
  filler('setup'),
  '#### Linux',
  filler('linux'),
  '#### Windows',
  filler('windows'),
  '## Usage',
  filler('usage'),
  '',
].join('\n\n');

interface Outline {
  shown: string | null;
  /** The rows that show, "depth text", a folded branch with "+", the marked row with "*". */
  rows: string[];
  /** The focused row's text, "editor", or another element's tag. */
  focus: string;
  /** The heading holding the caret, or null. */
  caretHeading: string | null;
  /** The caret at the start of its block. */
  caretAtStart: boolean;
  /** The caret's heading lies wholly inside the editor's visible box, near its top. */
  headingAtTop: boolean;
}

function outline(app: App): Promise<Outline> {
  return app.execute<Outline>(`
    const rows = [...document.querySelectorAll('#outline-tree .outline-row')];
    const active = document.activeElement;
    const focus = active?.classList.contains('outline-row') ? active.textContent
      : active?.closest('#editor .ProseMirror') ? 'editor' : (active?.tagName ?? 'none');
    const selection = getSelection();
    const node = selection.anchorNode;
    const element = node && (node.nodeType === 1 ? node : node.parentElement);
    const heading = element?.closest('#editor h1, #editor h2, #editor h3, #editor h4, #editor h5, #editor h6');
    let headingAtTop = false;
    if (heading) {
      const box = document.getElementById('editor').getBoundingClientRect();
      const r = heading.getBoundingClientRect();
      headingAtTop = r.top >= box.top && r.bottom <= box.bottom && r.top - box.top < 60;
    }
    let caretAtStart = false;
    if (heading && selection.rangeCount > 0) {
      const range = document.createRange();
      range.setStart(heading, 0);
      range.setEnd(selection.anchorNode, selection.anchorOffset);
      caretAtStart = range.toString() === '';
    }
    return {
      shown: document.documentElement.getAttribute('data-outline'),
      rows: rows.filter((r) => !r.hidden).map((r) => r.getAttribute('aria-level') + ' ' + r.textContent
        + (r.getAttribute('aria-expanded') === 'false' ? ' +' : '') + (r.classList.contains('current') ? ' *' : '')),
      focus,
      caretHeading: heading ? heading.textContent : null,
      caretAtStart,
      headingAtTop,
    };`);
}

/** The outline's row showing this text. */
const outlineRow = `return [...document.querySelectorAll('#outline-tree .outline-row')].find((r) => r.textContent === arguments[0]);`;

/** The editor's paragraph beginning with this text. */
const paragraph = `return [...document.querySelectorAll('#editor .ProseMirror p')].find((p) => p.textContent.startsWith(arguments[0]));`;

describe('the outline panel', () => {
  let env: TestEnv;
  let app: App;
  let notePath: string;

  const waitForOutline = (what: string, test: (o: Outline) => boolean) =>
    waitFor(what, async () => {
      const now = await outline(app);
      return test(now) && now;
    });

  beforeAll(async () => {
    env = await TestEnv.create();
    notePath = await env.file('notes/handbook.md', NOTE);
    await startWindowManager(env);
    app = await env.launch({ args: [notePath] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === notePath);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('starts hidden; its shortcut shows the tree with the keyboard on the marked heading', async () => {
    expect((await outline(app)).shown).toBe('hidden');
    await app.keys('ctrl+Home', 'ctrl+shift+l');
    const shown = await waitForOutline('the outline', (o) => o.shown === 'shown' && o.rows.length > 0);
    expect(shown.rows).toEqual(['1 Handbook *', '2 Setup', '3 Linux', '3 Windows', '2 Usage']);
    expect(shown.focus).toBe('Handbook');
  });

  it('arrows move in the panel and Enter jumps: caret in the heading, heading at the top, keyboard in the editor', async () => {
    await app.keys('Down', 'Down', 'Return');
    // The row's mark is redrawn a frame after the caret moves.
    const after = await waitForOutline(
      'the jump',
      (o) => o.caretHeading === 'Linux' && o.focus === 'editor' && o.rows.includes('3 Linux *'),
    );
    expect(after).toMatchObject({ caretAtStart: true, headingAtTop: true });
  });

  it('follows typing: a heading renamed, and one typed anew', async () => {
    await app.typeText('Debian ');
    await waitForOutline('the renamed heading', (o) => o.rows.includes('3 Debian Linux *'));
    await app.keys('ctrl+End', 'Return');
    await app.typeText('### Appendix');
    const typed = await waitForOutline('the new heading', (o) => o.rows.includes('3 Appendix *'));
    expect(typed.rows).toEqual([
      '1 Handbook',
      '2 Setup',
      '3 Debian Linux',
      '3 Windows',
      '2 Usage',
      '3 Appendix *',
    ]);
  });

  it('marks the heading the caret is under as a click moves it', async () => {
    const { x, y } = await pointOf(app, paragraph, ['Paragraph 5 about windows']);
    await clickAt(app, x, y);
    await waitForOutline('Windows marked', (o) => o.rows.includes('3 Windows *'));
    await app.keys('ctrl+Home');
    const top = await waitForOutline('Handbook marked', (o) => o.rows.includes('1 Handbook *'));
    expect(top.rows.filter((r) => r.endsWith('*'))).toEqual(['1 Handbook *']);
  });

  it('a click on a row jumps there', async () => {
    await click(app, outlineRow, ['Usage']);
    const after = await waitForOutline('the jump', (o) => o.caretHeading === 'Usage');
    expect(after).toMatchObject({ caretAtStart: true, headingAtTop: true, focus: 'editor' });
    expect(after.rows).toContain('2 Usage *');
  });

  it('the shortcut hides it; shown again, it is still shown after a restart', async () => {
    await app.keys('ctrl+shift+l');
    await waitForOutline('hidden', (o) => o.shown === 'hidden' && o.focus === 'editor');
    await app.keys('ctrl+shift+l');
    await waitForOutline(
      'shown, the keyboard on the marked row',
      (o) => o.shown === 'shown' && o.focus === 'Usage',
    );
    // Up to a leaf, Left to its parent, Left again folds the parent, Right unfolds it.
    await app.keys('Up', 'Left', 'Left');
    const folded = await waitForOutline('Setup folded', (o) => o.rows.includes('2 Setup +'));
    expect(folded.rows).toEqual(['1 Handbook', '2 Setup +', '2 Usage *', '3 Appendix']);
    await app.keys('Right');
    await waitForOutline('Setup unfolded', (o) => o.rows.length === 6);
    await app.keys('ctrl+s');
    await waitFor('saved', async () => !(await app.documentState()).dirty);
    await app.requestClose();
    expect(await app.waitForExit(10000)).toBe(0);

    app = await env.launch({ args: [notePath] });
    const again = await waitForOutline('the outline after the restart', (o) => o.rows.length === 6);
    expect(again.shown).toBe('shown');
    expect(again.rows[5]).toBe('3 Appendix');
  });
});

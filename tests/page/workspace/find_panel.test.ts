import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  byId,
  click,
  counter,
  highlights,
  mountPage,
  pressInQuery,
  query,
  scrolls,
  showDocument,
  sleep,
  typeQuery,
} from '../document/find_fixture';
import { installFakeHost, type HostCall } from './fake_host';
import { workspace } from '../../../page/workspace/workspace';
import {
  clearMatches,
  decorationsFor,
  findPlugin,
  findPluginKey,
  findStateOf,
} from '../../../page/document/find';
import type { EditorState } from '../../../page/node_modules/@milkdown/kit/lib/prose/state.js';
import { closeFind, initFind, matchCount, openFind, step } from '../../../page/workspace/find_panel';
import { DecorationSet } from '../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
import { closeTopLayer } from '../../../page/ui/layers';
import { initFolderResults } from '../../../page/workspace/folder_search';
import { findCommandById, runCommand } from '../../../page/workspace/commands';

let calls: HostCall[];

/** The open document's matches. */
const found = () => findStateOf(workspace.active.view!.state).matches;

beforeAll(() => {
  mountPage();
  initFind({ activeView: () => workspace.active.view });
  initFolderResults();
});

beforeEach(() => {
  calls = installFakeHost((cmd) => {
    if (cmd === 'dialog.open') return '/notes';
    if (cmd === 'search_dir')
      return { hits: [{ path: '/notes/a.md', line_no: 2, line: 'plan' }], truncated: false };
    return null;
  });
  scrolls.length = 0;
});

afterEach(() => {
  while (closeTopLayer());
  if (byId('find-case').getAttribute('aria-pressed') === 'true') click('find-case');
  query().value = '';
  byId<HTMLInputElement>('find-replacement').value = '';
});

const panel = () => byId('find-panel');

/** Opens the panel in a mode with this query already searched. */
function searchFor(text: string, mode: 'find' | 'replace' = 'replace'): void {
  query().value = text;
  openFind(mode);
}

function replaceWith(text: string, button: 'find-replace-one' | 'find-replace-all'): void {
  byId<HTMLInputElement>('find-replacement').value = text;
  click(button);
}

describe('searching', () => {
  it('shows the first match as current and the count once typing pauses for 150 ms', async () => {
    await showDocument('a cat, a Cat and a CAT\n');
    openFind('find');
    typeQuery('cat');
    await sleep(100);
    expect(counter()).toBe('0/0');
    typeQuery('cat'); // a further input starts the wait again
    await sleep(100);
    expect(counter()).toBe('0/0');
    await sleep(80);
    expect(counter()).toBe('1/3');
    expect(highlights()).toEqual(['[cat]', 'Cat', 'CAT']);
  });

  it('shows 0/0 and no highlights for an empty query', async () => {
    await showDocument('some text\n');
    searchFor('');
    expect(counter()).toBe('0/0');
    expect(highlights()).toEqual([]);
    replaceWith('x', 'find-replace-all');
    expect(workspace.active.editor.markdown()).toBe('some text\n');
  });

  it('switches case matching with the Aa button and searches again', async () => {
    await showDocument('Word word WORD\n');
    searchFor('Word');
    expect(counter()).toBe('1/3');
    click('find-case');
    expect(byId('find-case').getAttribute('aria-pressed')).toBe('true');
    expect(counter()).toBe('1/1');
    click('find-case');
    expect(byId('find-case').getAttribute('aria-pressed')).toBe('false');
    expect(counter()).toBe('1/3');
  });

  it('counts a match inside a code block and can make it current', async () => {
    await showDocument('plan\n\n```js\nlet plan = 1;\n```\n');
    searchFor('plan');
    expect(counter()).toBe('1/2');
    step(1);
    expect(counter()).toBe('2/2');
    expect(found()[1].docFrom).toBeGreaterThan(found()[0].docTo);
  });

  it('draws for every editor state the matches of that state', async () => {
    const view = await showDocument('x ab x\n');
    searchFor('ab');
    const decorationsOf = (state: EditorState) =>
      findPlugin.props.decorations!.call(findPlugin, state) as DecorationSet;
    const ranges = (set: DecorationSet) => set.find().map((d) => [d.from, d.to]);
    const [match] = found();
    expect(ranges(decorationsFor(view))).toEqual([[match.docFrom, match.docTo]]);
    expect(findPluginKey.get(view.state)).toBe(findPlugin);
    // A state the view does not show has its own matches, found again in its own document.
    const other = view.state.apply(view.state.tr.insertText('z', 1));
    expect(ranges(decorationsOf(other))).toEqual([[match.docFrom + 1, match.docTo + 1]]);
    expect(ranges(decorationsOf(view.state))).toEqual([[match.docFrom, match.docTo]]);
    let cleared: EditorState | null = null;
    clearMatches(view.state, (tr) => (cleared = view.state.apply(tr)));
    expect(decorationsOf(cleared!)).toBe(DecorationSet.empty);
  });
});

describe('stepping', () => {
  beforeEach(async () => {
    await showDocument('a1 a2 a3\n');
  });

  it('moves with Enter and Shift+Enter and wraps at both ends', () => {
    searchFor('a', 'find');
    const seen: string[] = [counter()!];
    for (const shift of [false, false, false, true, true]) {
      const event = pressInQuery('Enter', shift);
      expect(event.defaultPrevented).toBe(true);
      seen.push(counter()!);
    }
    expect(seen).toEqual(['1/3', '2/3', '3/3', '1/3', '3/3', '2/3']);
    expect(highlights()).toEqual(['a', '[a]', 'a']);
  });

  it('runs a pending search before the first Enter steps', () => {
    openFind('find');
    typeQuery('a');
    pressInQuery('Enter');
    expect(counter()).toBe('2/3');
  });

  it('moves with the arrow buttons and does nothing without matches', () => {
    searchFor('a', 'find');
    click('find-prev');
    expect(counter()).toBe('3/3');
    click('find-next');
    expect(counter()).toBe('1/3');
    searchFor('zz', 'find');
    click('find-next');
    expect(counter()).toBe('0/0');
  });

  it('scrolls the current match smoothly to 120 px below the top of #editor', () => {
    const view = workspace.active.view!;
    const area = byId('editor');
    area.scrollTop = 40;
    vi.spyOn(area, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 100, 800, 600));
    const coords = vi
      .spyOn(view, 'coordsAtPos')
      .mockReturnValue({ top: 500, bottom: 520, left: 0, right: 0 });
    searchFor('a', 'find');
    expect(coords).toHaveBeenLastCalledWith(found()[0].docFrom);
    expect(scrolls.at(-1)).toEqual({ top: 40 + 400 - 120, behavior: 'smooth' });
    step(1);
    expect(coords).toHaveBeenLastCalledWith(found()[1].docFrom);
    vi.restoreAllMocks();
  });
});

describe('replacing', () => {
  it('replaces the third of five and then makes the first remaining match current', async () => {
    await showDocument('x1 x2 x3 x4 x5\n');
    searchFor('x');
    step(1);
    step(1);
    replaceWith('Y', 'find-replace-one');
    expect(workspace.active.editor.markdown()).toBe('x1 x2 Y3 x4 x5\n');
    expect(counter()).toBe('1/4');
    expect(highlights()).toEqual(['[x]', 'x', 'x', 'x']);
  });

  it('replaces every original occurrence once, and one undo brings them all back', async () => {
    const view = await showDocument('a ba\n\nbanana\n');
    // An edit right before must stay its own undo step.
    view.dispatch(view.state.tr.insertText('!', view.state.doc.content.size - 1));
    const edited = workspace.active.editor.markdown();
    searchFor('a');
    replaceWith('aa', 'find-replace-all');
    expect(workspace.active.editor.markdown()).toBe('aa baa\n\nbaanaanaa!\n');
    expect(counter()).toBe('1/10');
    workspace.active.editor.runCommand('Undo');
    expect(workspace.active.editor.markdown()).toBe(edited);
  });

  it('deletes the matches with an empty replacement and keeps the formatting of replaced text', async () => {
    await showDocument('Xone **bold** Yone\n');
    searchFor('one');
    replaceWith('', 'find-replace-all');
    expect(workspace.active.editor.markdown()).toBe('X **bold** Y\n');
    searchFor('bold');
    replaceWith('big', 'find-replace-one');
    expect(workspace.active.editor.markdown()).toBe('X **big** Y\n');
  });

  it('replaces inside a code block', async () => {
    await showDocument('```\nlet plan = 1;\n```\n');
    searchFor('plan');
    replaceWith('goal', 'find-replace-one');
    expect(workspace.active.editor.markdown()).toBe('```\nlet goal = 1;\n```\n');
  });

  it('replaces nothing when a match went stale, and shows the fresh matches instead', async () => {
    const view = await showDocument('cat cat\n');
    searchFor('cat');
    openFind('folder'); // in folder mode the matches no longer follow the document
    view.dispatch(view.state.tr.insertText('x', 1));
    expect(matchCount()).toBe(2);
    replaceWith('dog', 'find-replace-one');
    expect(workspace.active.editor.markdown()).toBe('xcat cat\n');
    expect(found().map((m) => m.docFrom)).toEqual([2, 6]);

    openFind('folder');
    view.dispatch(view.state.tr.insertText('y', 7));
    replaceWith('dog', 'find-replace-all');
    expect(workspace.active.editor.markdown()).toBe('xcat cyat\n');
    expect(matchCount()).toBe(1);
  });

  it('checks the matches against the query field as it is now', async () => {
    await showDocument('cat dog\n');
    searchFor('cat');
    query().value = 'dog'; // changed without an input event: no pending search
    replaceWith('X', 'find-replace-one');
    expect(workspace.active.editor.markdown()).toBe('cat dog\n');
    expect(highlights()).toEqual(['[dog]']);
  });
});

describe('following document changes', () => {
  it('recounts at once and redraws after the update, with the first match current', async () => {
    const view = await showDocument('b a a\n');
    searchFor('a', 'find');
    step(1);
    const scrolled = scrolls.length;
    view.dispatch(view.state.tr.insertText('a', 1));
    expect(counter()).toBe('1/3');
    await Promise.resolve();
    expect(highlights()).toEqual(['[a]', 'a', 'a']);
    expect(scrolls).toHaveLength(scrolled); // following an edit never scrolls
  });

  it('leaves the matches alone while the panel is hidden or in folder mode', async () => {
    const view = await showDocument('a a\n');
    searchFor('a', 'find');
    openFind('folder');
    view.dispatch(view.state.tr.insertText('a', 1));
    expect(counter()).toBe('1/2');
    closeFind();
    view.dispatch(view.state.tr.insertText('a', 1));
    expect(counter()).toBe('0/0');
  });
});

describe('the panel', () => {
  it('opens in a mode, focuses the query with its text selected, and keeps one layer', async () => {
    await showDocument('plan\n');
    query().value = 'plan';
    openFind('find');
    expect(panel().hidden).toBe(false);
    expect(panel().dataset.mode).toBe('find');
    expect(document.activeElement).toBe(query());
    expect([query().selectionStart, query().selectionEnd]).toEqual([0, 4]);
    expect(counter()).toBe('1/1');
    openFind('replace');
    expect(panel().dataset.mode).toBe('replace');
    expect(closeTopLayer()).toBe(true);
    expect(panel().hidden).toBe(true);
    expect(closeTopLayer()).toBe(false);
  });

  it('switches to folder mode without searching and keeps the highlights', async () => {
    await showDocument('plan plan\n');
    searchFor('plan', 'find');
    query().value = 'other';
    openFind('folder');
    expect(counter()).toBe('1/2');
    expect(highlights()).toEqual(['[plan]', 'plan']);
  });

  it('closes with its button: hidden, no highlights, 0/0, focus in the editor, results closed', async () => {
    await showDocument('plan\n');
    searchFor('plan', 'find');
    byId('folder-results').hidden = false;
    click('find-close');
    expect(panel().hidden).toBe(true);
    expect(byId('folder-results').hidden).toBe(true);
    expect(highlights()).toEqual([]);
    expect(counter()).toBe('0/0');
    expect(document.activeElement).toBe(workspace.active.view!.dom);
    expect(closeTopLayer()).toBe(false);
    expect(query().value).toBe('plan'); // the query survives
  });

  it('is reset by every new document, and searches the new one for the same query when reopened', async () => {
    await showDocument('plan\n');
    searchFor('plan', 'find');
    typeQuery('pla'); // a pending search dies with the document
    byId('folder-results').hidden = false;
    await showDocument('plan, plan\n');
    expect(panel().hidden).toBe(true);
    expect(counter()).toBe('0/0');
    expect(highlights()).toEqual([]);
    expect(byId('folder-results').hidden).toBe(false); // the folder results are not the document's
    expect(closeTopLayer()).toBe(false);
    await sleep(170);
    expect(counter()).toBe('0/0');
    openFind('find');
    expect(counter()).toBe('1/2');
    byId('folder-results').hidden = true;
  });

  it('findNext and findPrev step through matches, and open the panel to search when there are none', async () => {
    await showDocument('plan plan plan\n');
    query().value = 'plan';
    runCommand('findNext');
    expect(panel().hidden).toBe(false);
    expect(counter()).toBe('1/3');
    expect(document.activeElement).toBe(query());
    runCommand('findNext');
    expect(counter()).toBe('2/3');
    runCommand('findPrev');
    runCommand('findPrev');
    expect(counter()).toBe('3/3');
  });

  it('has its rows in the command table', () => {
    const rows = ['find', 'replace', 'findNext', 'findPrev', 'findInFolder'].map((id) => {
      const entry = findCommandById(id)!;
      return [id, entry.label, entry.section, entry.accels.join(', '), entry.scope, !!entry.keepsFocus];
    });
    expect(rows).toEqual([
      ['find', 'Найти…', 'edit', 'Ctrl+F', 'app', true],
      ['replace', 'Заменить…', 'edit', 'Ctrl+H', 'app', true],
      ['findNext', 'Найти далее', 'edit', 'F3', 'app', false],
      ['findPrev', 'Найти ранее', 'edit', 'Shift+F3', 'app', false],
      ['findInFolder', 'Найти в папке…', 'edit', 'Ctrl+Shift+F', 'app', true],
    ]);
  });

  it.each([
    ['find', 'find'],
    ['replace', 'replace'],
    ['findInFolder', 'folder'],
  ])('command %s opens the panel in mode %s and keeps the focus in the query', async (id, mode) => {
    await showDocument('text\n');
    runCommand(id);
    expect(panel().dataset.mode).toBe(mode);
    expect(document.activeElement).toBe(query());
  });
});

describe('folder mode', () => {
  it('sends the query to the folder search on Enter, and Escape closes the results first', async () => {
    await showDocument('plan\n');
    query().value = ' plan ';
    openFind('folder');
    pressInQuery('Enter');
    await vi.waitFor(() =>
      expect(calls.find((c) => c.cmd === 'search_dir')?.args).toEqual({
        root: '/notes',
        query: ' plan ',
        caseSensitive: false,
      }),
    );
    expect(counter()).toBe('0/0'); // Enter does not step in folder mode
    expect(byId('folder-results').hidden).toBe(false);

    expect(closeTopLayer()).toBe(true);
    expect(byId('folder-results').hidden).toBe(true);
    expect(panel().hidden).toBe(false);
    expect(closeTopLayer()).toBe(true);
    expect(panel().hidden).toBe(true);
    expect(closeTopLayer()).toBe(false);
  });
});

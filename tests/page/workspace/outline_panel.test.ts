import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { editorWith, findText, placeCursor } from './editor_fixture';
import type { EditorView } from './kit';
import { initOutline, toggleOutline } from '../../../page/workspace/outline_panel';
import { applyStoredOutlineVisibility, outlineShown } from '../../../page/workspace/outline_visibility';

const NOTE = `# Guide

Opening words.

### Deep before its parent

## Install

Steps to install.

### On Linux

Linux words.

## Use

Use words.
`;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function rows(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>('#outline-tree .outline-row')];
}

/** Each row that shows as "depth text", a folded branch with "+", the marked row with "*". */
function shown(): string[] {
  return rows()
    .filter((r) => !r.hidden)
    .map((r) => {
      const fold = r.getAttribute('aria-expanded') === 'false' ? ' +' : '';
      const mark = r.classList.contains('current') ? ' *' : '';
      return `${r.getAttribute('aria-level')} ${r.textContent}${fold}${mark}`;
    });
}

function key(target: Element, name: string): void {
  target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
}

let view: EditorView;

beforeAll(() => {
  document.body.insertAdjacentHTML(
    'beforeend',
    `<aside id="outline"><div id="outline-tree" role="tree"></div><div id="outline-empty">Заголовков нет</div></aside>`,
  );
  initOutline();
});

beforeEach(async () => {
  localStorage.clear();
  document.documentElement.setAttribute('data-outline', 'shown');
  view = await editorWith(NOTE);
  placeCursor(view, findText(view, 'Opening').from);
  await nextFrame();
});

describe('the outline panel', () => {
  it('lists the headings as a tree and marks the one the caret is under', () => {
    expect(shown()).toEqual(['1 Guide *', '2 Deep before its parent', '2 Install', '3 On Linux', '2 Use']);
    expect(document.getElementById('outline-empty')!.hidden).toBe(true);
  });

  it('follows the caret and edits within a frame', async () => {
    placeCursor(view, findText(view, 'Linux words').from);
    await nextFrame();
    expect(shown()).toContain('3 On Linux *');

    view.dispatch(view.state.tr.insertText(' and BSD', findText(view, 'On Linux').to));
    const { schema } = view.state;
    const at = view.state.doc.resolve(findText(view, 'Use words').from).before();
    view.dispatch(view.state.tr.insert(at, schema.nodes.heading!.create({ level: 3 }, schema.text('Daily'))));
    const install = findText(view, 'Install');
    view.dispatch(view.state.tr.delete(install.from, install.to));
    await nextFrame();
    expect(shown()).toEqual([
      '1 Guide',
      '2 Deep before its parent',
      '2 On Linux and BSD *',
      '2 Use',
      '3 Daily',
    ]);
  });

  it('shows that a document has no headings', async () => {
    await editorWith('Just words.\n');
    await nextFrame();
    expect(rows()).toEqual([]);
    expect(document.getElementById('outline-empty')!.hidden).toBe(false);
  });

  it('a click puts the caret into the heading and the focus in the editor', () => {
    rows()[3]!.click();
    expect(view.state.selection.$head.parent.textContent).toBe('On Linux');
    expect(view.state.selection.$head.parentOffset).toBe(0);
    expect(view.hasFocus()).toBe(true);
  });

  it('arrows move between rows, Left to the parent, and Enter jumps', () => {
    rows()[0]!.focus();
    const focusedText = () => document.activeElement?.textContent;
    for (const [name, expected] of [
      ['ArrowDown', 'Deep before its parent'],
      ['ArrowDown', 'Install'],
      ['ArrowRight', 'On Linux'],
      ['ArrowRight', 'On Linux'],
      ['ArrowLeft', 'Install'],
      ['End', 'Use'],
      ['ArrowDown', 'Use'],
      ['Home', 'Guide'],
      ['ArrowUp', 'Guide'],
      ['ArrowDown', 'Deep before its parent'],
    ] as const) {
      key(document.activeElement!, name);
      expect([name, focusedText()]).toEqual([name, expected]);
    }
    expect(rows().filter((r) => r.tabIndex === 0)).toEqual([document.activeElement]);
    key(document.activeElement!, 'Enter');
    expect(view.state.selection.$head.parent.textContent).toBe('Deep before its parent');
    expect(view.hasFocus()).toBe(true);
  });

  it('folds a branch by Left and by its marker, keeps it folded through edits elsewhere, and marks it for its headings', async () => {
    const install = rows().find((r) => r.textContent === 'Install')!;
    install.focus();
    key(install, 'ArrowLeft');
    expect(shown()).toEqual(['1 Guide *', '2 Deep before its parent', '2 Install +', '2 Use']);
    key(install, 'ArrowDown');
    expect(document.activeElement?.textContent).toBe('Use');

    placeCursor(view, findText(view, 'Linux words').from);
    view.dispatch(view.state.tr.insertText('More ', findText(view, 'Use words').from));
    await nextFrame();
    expect(shown()).toEqual(['1 Guide', '2 Deep before its parent', '2 Install + *', '2 Use']);

    install.querySelector<HTMLElement>('.outline-marker')!.click();
    expect(shown()).toEqual(['1 Guide', '2 Deep before its parent', '2 Install', '3 On Linux *', '2 Use']);
    // The marker folds and unfolds without moving the caret.
    expect(view.state.selection.$head.parent.textContent).toBe('Linux words.');
    rows()[0]!.querySelector<HTMLElement>('.outline-marker')!.click();
    expect(shown()).toEqual(['1 Guide + *']);

    view = await editorWith(NOTE);
    await nextFrame();
    expect(shown()).toHaveLength(5);
  });

  it('the toggle shows the panel with the keyboard on the marked row, and hides it back to the editor', async () => {
    document.documentElement.setAttribute('data-outline', 'hidden');
    placeCursor(view, findText(view, 'Use words').from);
    await nextFrame();
    toggleOutline();
    expect(outlineShown()).toBe(true);
    expect(localStorage.getItem('quiltpad.outline')).toBe('shown');
    expect(document.activeElement?.textContent).toBe('Use');
    expect(shown()).toContain('2 Use *');
    toggleOutline();
    expect(outlineShown()).toBe(false);
    expect(localStorage.getItem('quiltpad.outline')).toBe('hidden');
    expect(view.hasFocus()).toBe(true);
  });

  it.each([
    [null, 'hidden'],
    ['shown', 'shown'],
    ['hidden', 'hidden'],
    ['SHOWN', 'hidden'],
  ])('a stored %j starts the panel %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('quiltpad.outline', stored);
    applyStoredOutlineVisibility();
    expect(document.documentElement.getAttribute('data-outline')).toBe(expected);
  });
});

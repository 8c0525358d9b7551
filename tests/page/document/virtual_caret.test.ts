import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EditorView } from '../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
import { startEditor } from './editor_instance';

type DocumentEditor = import('../../../page/document/editor').DocumentEditor;
let editor: DocumentEditor;
let root: HTMLElement;
let view: EditorView;

const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));

async function caretAt(pos: number): Promise<void> {
  const { TextSelection } = await import('../../../page/node_modules/@milkdown/kit/lib/prose/state.js');
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos)));
}

beforeEach(async () => {
  vi.resetModules();
  document.body.replaceChildren();
  root = document.createElement('div');
  root.id = 'editor';
  document.body.append(root);
  editor = await startEditor(root, () => undefined);
  // "ab" plain from 1 to 3, "cd" bold from 3 to 5, "ef" plain from 5 to 7.
  await editor.load('ab**cd**ef\n');
  view = editor.view!;
  view.focus();
});

describe('the caret', () => {
  it('is one bar of its own in the text, which hides the web view’s caret', async () => {
    await caretAt(4);
    await frame();
    const bars = root.querySelectorAll('.ProseMirror .prosemirror-virtual-cursor');
    expect(bars).toHaveLength(1);
    expect(view.dom.classList.contains('virtual-cursor-enabled')).toBe(true);
    // It blinks from the frame after it is last drawn.
    for (let i = 0; i < 3; i++) await frame();
    expect(bars[0]!.classList.contains('prosemirror-virtual-cursor-animation')).toBe(true);
  });

  it('is drawn once per frame, however many changes the frame brings', async () => {
    await caretAt(7);
    await frame();
    const measured = vi.spyOn(view.dom, 'getBoundingClientRect');
    for (const letter of 'hello') view.dispatch(view.state.tr.insertText(letter));
    expect(measured).not.toHaveBeenCalled();
    await frame();
    expect(measured).toHaveBeenCalledTimes(1);
  });

  it('is gone with a selection that is not a caret, and back with the caret', async () => {
    await caretAt(2);
    await frame();
    expect(root.querySelector('.prosemirror-virtual-cursor')).not.toBeNull();
    const { TextSelection } = await import('../../../page/node_modules/@milkdown/kit/lib/prose/state.js');
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1, 5)));
    expect(root.querySelector('.prosemirror-virtual-cursor')).toBeNull();
    await caretAt(2);
    await frame();
    expect(root.querySelector('.prosemirror-virtual-cursor')).not.toBeNull();
  });

  it.each([
    // caret, key, taken, caret after, marks typing takes after
    {
      at: 3,
      key: 'ArrowRight',
      taken: true,
      head: 3,
      marks: ['strong'],
      what: 'at a boundary steps into the bold side',
    },
    {
      at: 3,
      key: 'ArrowLeft',
      taken: false,
      head: 3,
      marks: [],
      what: 'at a boundary on the plain side goes on',
    },
    {
      at: 4,
      key: 'ArrowLeft',
      taken: true,
      head: 3,
      marks: ['strong'],
      what: 'next to a boundary keeps the bold',
    },
    { at: 2, key: 'ArrowRight', taken: true, head: 3, marks: [], what: 'next to a boundary keeps the plain' },
    { at: 6, key: 'ArrowLeft', taken: true, head: 5, marks: [], what: 'after a boundary keeps the plain' },
    { at: 4, key: 'ArrowUp', taken: false, head: 4, marks: null, what: 'leaves other keys alone' },
  ])('$what', async ({ at, key, taken, head, marks }) => {
    await caretAt(at);
    const event = new KeyboardEvent('keydown', { key });
    expect(Boolean(view.someProp('handleKeyDown', (f) => f(view, event)))).toBe(taken);
    expect(view.state.selection.head).toBe(head);
    if (marks)
      expect((view.state.storedMarks ?? view.state.selection.$head.marks()).map((m) => m.type.name)).toEqual(
        marks,
      );
  });

  it('leaves arrows with a modifier to the editor', async () => {
    await caretAt(3);
    for (const init of [{ shiftKey: true }, { ctrlKey: true }, { altKey: true }]) {
      const event = new KeyboardEvent('keydown', { key: 'ArrowRight', ...init });
      expect(view.someProp('handleKeyDown', (f) => f(view, event))).toBeFalsy();
    }
  });
});

describe('the caret’s blinking', () => {
  const blinks = () => document.documentElement.hasAttribute('data-caret-blinks');

  it.each(['keydown', 'pointerdown'])(
    'waits for the user’s first %s, and then outlasts the editor',
    async (type) => {
      document.documentElement.removeAttribute('data-caret-blinks');
      await editor.load('a fresh editor\n');
      const fresh = editor.view!;
      fresh.focus();
      for (let i = 0; i < 3; i++) await frame();
      expect(blinks()).toBe(false);
      fresh.dom.dispatchEvent(new Event(type, { bubbles: true }));
      expect(blinks()).toBe(true);
      await editor.load('the next document\n');
      expect(blinks()).toBe(true);
    },
  );
});

import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';

type EditorModule = typeof import('../../../page/document/editor');
let editor: EditorModule;
let root: HTMLElement;
let reports: boolean[];

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function typeAt(position: number, text: string): void {
  const view = editor.getEditorView()!;
  view.dispatch(view.state.tr.insertText(text, position));
}

function deleteAt(from: number, to: number): void {
  const view = editor.getEditorView()!;
  view.dispatch(view.state.tr.delete(from, to));
}

beforeEach(async () => {
  vi.resetModules();
  editor = await import('../../../page/document/editor');
  document.body.replaceChildren();
  root = document.createElement('div');
  root.id = 'editor';
  document.body.append(root);
  reports = [];
});

describe('without an instance', () => {
  it('reads as empty and ignores commands', () => {
    expect(editor.getFullMarkdown()).toBe('');
    expect(editor.getMarkdownSnapshot()).toBeNull();
    expect(editor.getEditorView()).toBeNull();
    expect(editor.differsFromBaseline()).toBe(false);
    expect(() => editor.runEditorCommand('Undo')).not.toThrow();
  });
});

describe('editor host', () => {
  beforeEach(async () => {
    await editor.initEditor(root, (dirty) => reports.push(dirty));
  });

  it('starts with one empty instance in the root', () => {
    expect(root.querySelectorAll('.milkdown')).toHaveLength(1);
    expect(editor.getFullMarkdown()).toBe('');
    expect(editor.getEditorView()).not.toBeNull();
  });

  it('sets the front-matter block aside and writes the file back as it was', async () => {
    await editor.loadMarkdown('---\ntitle: x\n---\n\n\n# Heading\n');
    expect(root.textContent).not.toContain('title: x');
    expect(editor.getFullMarkdown()).toBe('---\ntitle: x\n---\n\n\n# Heading\n');
    expect(editor.getMarkdownSnapshot()).toEqual({
      body: '\n\n# Heading\n',
      full: '---\ntitle: x\n---\n\n\n# Heading\n',
    });
  });

  it('keeps a file made only of a block as the block and an empty editor', async () => {
    await editor.loadMarkdown('---\nonly\n---\n');
    expect(editor.getMarkdownSnapshot()?.body).toBe('');
    expect(editor.getFullMarkdown()).toBe('---\nonly\n---\n');
    typeAt(1, 'new');
    expect(editor.getFullMarkdown()).toBe('---\nonly\n---\n\nnew\n');
    await settle(300);
    expect(reports).toEqual([true]);
  });

  it('rebuilds the instance for every load and drops the previous block', async () => {
    await editor.loadMarkdown('---\na: 1\n---\nfirst\n');
    const firstView = editor.getEditorView();
    await editor.loadMarkdown('second\n');
    expect(editor.getEditorView()).not.toBe(firstView);
    expect(root.querySelectorAll('.milkdown')).toHaveLength(1);
    expect(editor.getFullMarkdown()).toBe('second\n');
  });

  it('keeps text in another style than the kit writes as it is, and not dirty', async () => {
    await editor.loadMarkdown('Title\n=====\n\n+ one\n+ two\n\n_em_\n');
    expect(editor.getFullMarkdown()).toBe('Title\n=====\n\n+ one\n+ two\n\n_em_\n');
    expect(editor.differsFromBaseline()).toBe(false);
  });

  it('reports a change 200 ms after it, and no change after editing back', async () => {
    await editor.loadMarkdown('abc\n');
    typeAt(2, 'X');
    expect(editor.differsFromBaseline()).toBe(true);
    await settle(100);
    expect(reports).toEqual([]);
    await settle(200);
    expect(reports).toEqual([true]);

    deleteAt(2, 3);
    await settle(300);
    expect(reports).toEqual([true, false]);
    expect(editor.differsFromBaseline()).toBe(false);
  });

  it('reports nothing for a change undone within 200 ms', async () => {
    await editor.loadMarkdown('abc\n');
    typeAt(2, 'X');
    deleteAt(2, 3);
    await settle(300);
    expect(reports).toEqual([]);
  });

  it('drops a pending report when the instance is replaced', async () => {
    await editor.loadMarkdown('abc\n');
    typeAt(2, 'X');
    await editor.loadMarkdown('other\n');
    await settle(300);
    expect(reports).toEqual([]);
  });

  it('compares with the baseline given on refresh', async () => {
    await editor.loadMarkdown('abc\n');
    const written = editor.getMarkdownSnapshot()!.body;
    typeAt(2, 'X');
    editor.refreshBaseline(written);
    expect(editor.differsFromBaseline()).toBe(true);
    editor.refreshBaseline();
    expect(editor.differsFromBaseline()).toBe(false);
    await settle(300);
    expect(reports).toEqual([false]);
  });

  it('runs kit commands by key', async () => {
    await editor.loadMarkdown('abc\n');
    typeAt(2, 'X');
    expect(editor.getFullMarkdown()).toBe('aXbc\n');
    editor.runEditorCommand('Undo');
    expect(editor.getFullMarkdown()).toBe('abc\n');
  });
});

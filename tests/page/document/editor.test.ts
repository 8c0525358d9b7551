import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { startEditor } from './editor_instance';

type DocumentEditor = import('../../../page/document/editor').DocumentEditor;
let editor: DocumentEditor;
let root: HTMLElement;
let reports: boolean[];

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function typeAt(position: number, text: string): void {
  const view = editor.view!;
  view.dispatch(view.state.tr.insertText(text, position));
}

function deleteAt(from: number, to: number): void {
  const view = editor.view!;
  view.dispatch(view.state.tr.delete(from, to));
}

beforeEach(async () => {
  vi.resetModules();
  document.body.replaceChildren();
  root = document.createElement('div');
  root.id = 'editor';
  document.body.append(root);
  reports = [];
  const { DocumentEditor } = await import('../../../page/document/editor');
  editor = new DocumentEditor(root);
});

describe('without an instance', () => {
  it('reads as empty and ignores commands', () => {
    expect(editor.fullMarkdown()).toBe('');
    expect(editor.snapshot()).toBeNull();
    expect(editor.view).toBeNull();
    expect(editor.differsFromBaseline()).toBe(false);
    expect(() => editor.runCommand('Undo')).not.toThrow();
  });
});

describe('editor host', () => {
  beforeEach(async () => {
    editor = await startEditor(root, (dirty) => reports.push(dirty));
  });

  it('starts with one empty instance in the root', () => {
    expect(root.querySelectorAll('.milkdown')).toHaveLength(1);
    expect(editor.fullMarkdown()).toBe('');
    expect(editor.view).not.toBeNull();
  });

  it('sets the front-matter block aside and writes the file back as it was', async () => {
    await editor.load('---\ntitle: x\n---\n\n\n# Heading\n');
    expect(root.textContent).not.toContain('title: x');
    expect(editor.fullMarkdown()).toBe('---\ntitle: x\n---\n\n\n# Heading\n');
    expect(editor.snapshot()).toEqual({
      body: '\n\n# Heading\n',
      full: '---\ntitle: x\n---\n\n\n# Heading\n',
    });
  });

  it('keeps a file made only of a block as the block and an empty editor', async () => {
    await editor.load('---\nonly\n---\n');
    expect(editor.snapshot()?.body).toBe('');
    expect(editor.fullMarkdown()).toBe('---\nonly\n---\n');
    typeAt(1, 'new');
    expect(editor.fullMarkdown()).toBe('---\nonly\n---\n\nnew\n');
    await settle(300);
    expect(reports).toEqual([true]);
  });

  it('rebuilds the instance for every load and drops the previous block', async () => {
    await editor.load('---\na: 1\n---\nfirst\n');
    const firstView = editor.view;
    await editor.load('second\n');
    expect(editor.view).not.toBe(firstView);
    expect(root.querySelectorAll('.milkdown')).toHaveLength(1);
    expect(editor.fullMarkdown()).toBe('second\n');
  });

  it('keeps text in another style than the kit writes as it is, and not dirty', async () => {
    await editor.load('Title\n=====\n\n+ one\n+ two\n\n_em_\n');
    expect(editor.fullMarkdown()).toBe('Title\n=====\n\n+ one\n+ two\n\n_em_\n');
    expect(editor.differsFromBaseline()).toBe(false);
  });

  it('reports a change 200 ms after it, and no change after editing back', async () => {
    await editor.load('abc\n');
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
    await editor.load('abc\n');
    typeAt(2, 'X');
    deleteAt(2, 3);
    await settle(300);
    expect(reports).toEqual([]);
  });

  it('drops a pending report when the instance is replaced', async () => {
    await editor.load('abc\n');
    typeAt(2, 'X');
    await editor.load('other\n');
    await settle(300);
    expect(reports).toEqual([]);
  });

  it('compares with the baseline given on refresh', async () => {
    await editor.load('abc\n');
    const written = editor.snapshot()!.body;
    typeAt(2, 'X');
    editor.refreshBaseline(written);
    expect(editor.differsFromBaseline()).toBe(true);
    editor.refreshBaseline();
    expect(editor.differsFromBaseline()).toBe(false);
    await settle(300);
    expect(reports).toEqual([false]);
  });

  it('runs kit commands by key', async () => {
    await editor.load('abc\n');
    typeAt(2, 'X');
    expect(editor.fullMarkdown()).toBe('aXbc\n');
    editor.runCommand('Undo');
    expect(editor.fullMarkdown()).toBe('abc\n');
  });
});

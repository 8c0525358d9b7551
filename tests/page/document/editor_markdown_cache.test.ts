import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';

// The editor host reuses one serialisation for every reader of the same
// document; whatever it reuses must follow each change at once.

type EditorModule = typeof import('../../../page/document/editor');
let editor: EditorModule;
let reports: boolean[];

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function insert(position: number, text: string): void {
  const view = editor.getEditorView()!;
  view.dispatch(view.state.tr.insertText(text, position));
}

beforeEach(async () => {
  vi.resetModules();
  editor = await import('../../../page/document/editor');
  document.body.replaceChildren();
  const root = document.createElement('div');
  document.body.append(root);
  reports = [];
  await editor.initEditor(root, (dirty) => reports.push(dirty));
});

describe('the Markdown read after the editor reported', () => {
  it('follows every later change', async () => {
    await editor.loadMarkdown('---\nk: v\n---\nabc\n');
    insert(2, 'X');
    await settle(300);
    expect(reports).toEqual([true]);
    expect(editor.getFullMarkdown()).toBe('---\nk: v\n---\naXbc\n');

    insert(3, 'Y');
    expect(editor.getFullMarkdown()).toBe('---\nk: v\n---\naXYbc\n');
    expect(editor.getMarkdownSnapshot()?.body).toBe('aXYbc\n');
    expect(editor.differsFromBaseline()).toBe(true);
    editor.refreshBaseline();
    expect(editor.differsFromBaseline()).toBe(false);
  });

  it('holds an edit in a heading, which the kit follows with a change of its own', async () => {
    await editor.loadMarkdown('# Plan\n\n# Other\n');
    insert(5, 's');
    await settle(300);
    expect(reports.at(-1)).toBe(true);
    expect(editor.getFullMarkdown()).toBe('# Plans\n\n# Other\n');

    const view = editor.getEditorView()!;
    view.dispatch(view.state.tr.delete(5, 6));
    expect(editor.getFullMarkdown()).toBe('# Plan\n\n# Other\n');
    reports = [];
    await settle(300);
    expect(reports).toEqual([false]);
  });
});

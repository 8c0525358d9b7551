import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { countWords } from '../../../page/document/text_counts';
import { startEditor } from './editor_instance';

// The editor host reuses one serialisation for every reader of the same
// document; whatever it reuses must follow each change at once.

type DocumentEditor = import('../../../page/document/editor').DocumentEditor;
let editor: DocumentEditor;
let reports: boolean[];

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function insert(position: number, text: string): void {
  const view = editor.view!;
  view.dispatch(view.state.tr.insertText(text, position));
}

beforeEach(async () => {
  vi.resetModules();
  document.body.replaceChildren();
  const root = document.createElement('div');
  document.body.append(root);
  reports = [];
  editor = await startEditor(root, (dirty) => reports.push(dirty));
});

describe('the Markdown read after the editor reported', () => {
  it('follows every later change', async () => {
    await editor.load('---\nk: v\n---\nabc\n');
    insert(2, 'X');
    await settle(300);
    expect(reports).toEqual([true]);
    expect(editor.fullMarkdown()).toBe('---\nk: v\n---\naXbc\n');

    insert(3, 'Y');
    expect(editor.fullMarkdown()).toBe('---\nk: v\n---\naXYbc\n');
    expect(editor.snapshot()?.body).toBe('aXYbc\n');
    expect(editor.differsFromBaseline()).toBe(true);
    editor.refreshBaseline();
    expect(editor.differsFromBaseline()).toBe(false);
  });

  it('holds an edit in a heading, which the kit follows with a change of its own', async () => {
    await editor.load('# Plan\n\n# Other\n');
    insert(5, 's');
    await settle(300);
    expect(reports.at(-1)).toBe(true);
    expect(editor.fullMarkdown()).toBe('# Plans\n\n# Other\n');

    const view = editor.view!;
    view.dispatch(view.state.tr.delete(5, 6));
    expect(editor.fullMarkdown()).toBe('# Plan\n\n# Other\n');
    reports = [];
    await settle(300);
    expect(reports).toEqual([false]);
  });
});

describe('the counts of the text', () => {
  it.each([
    [
      'a plain file',
      'One two.\n\n# Three\n',
      [
        [1, 'X'],
        [12, ' more words'],
      ],
    ],
    ['a front-matter block', '---\ntitle: Plan\n---\nbody-text\n', [[5, ' and']]],
    ['a byte-order mark', '\uFEFFword\n', [[1, 'pre ']]],
    ['an empty file', '', [[1, 'typed']]],
    [
      'words that join across an edit',
      'ab\n\ncd\n',
      [
        [3, 'x'],
        [2, ' '],
      ],
    ],
  ] as [string, string, [number, string][]][])(
    'are those of the complete Markdown after every edit: %s',
    async (_name, text, edits) => {
      await editor.load(text);
      const expectCounts = () => {
        expect(editor.textCounts()).toEqual(countWords(editor.fullMarkdown()));
      };
      expectCounts();
      for (const [at, word] of edits) {
        insert(at, word);
        expectCounts();
      }
      // Enter in the middle of the first block, then undone by deleting it.
      const view = editor.view!;
      view.dispatch(view.state.tr.split(2));
      expectCounts();
      view.dispatch(view.state.tr.join(3));
      expectCounts();
    },
  );
});

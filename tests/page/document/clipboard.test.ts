import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorWith, findText, markdown, placeCursor, selectText } from '../workspace/editor_fixture';
import { installFakeHost, settle } from '../workspace/fake_host';
import { AllSelection, DOMSerializer } from '../workspace/kit';
import {
  copyFromField,
  installClipboardHandlers,
  pasteIntoField,
  pastePlainText,
  serializeClipboardHtml,
  serializeMarkdownText,
  serializePlainText,
} from '../../../page/document/clipboard';
import { runCommand } from '../../../page/workspace/commands';
import { workspace } from '../../../page/workspace/workspace';
import type { EditorView } from '../workspace/kit';

// jsdom has neither clipboard events nor the web view's copy command. The
// stand-ins raise a copy or cut event on the focused element synchronously,
// as the web view does, and keep the flavours a handler puts into it.
class FakeClipboardData {
  readonly data = new Map<string, string>();
  setData(type: string, value: string): void {
    this.data.set(type, value);
  }
  getData(type: string): string {
    return this.data.get(type) ?? '';
  }
}

class FakeClipboardEvent extends Event {
  clipboardData: FakeClipboardData | null = null;
}

let lastData: FakeClipboardData | null = null;
let lastEvent: FakeClipboardEvent | null = null;

function raiseClipboardEvent(type: 'copy' | 'cut', target: EventTarget): FakeClipboardEvent {
  const event = new FakeClipboardEvent(type, { bubbles: true, cancelable: true });
  event.clipboardData = lastData = new FakeClipboardData();
  lastEvent = event;
  target.dispatchEvent(event);
  return event;
}

let clipboardText: string | Error = '';
/** Whether the fake web view carries out a paste asked for by script. */
let webViewPastes = false;
let written: string[] = [];

beforeAll(() => {
  (globalThis as Record<string, unknown>).ClipboardEvent ??= FakeClipboardEvent;
  Object.defineProperty(document, 'execCommand', {
    configurable: true,
    value: (command: string) => {
      if (command === 'paste') return webViewPastes;
      if (command !== 'copy' && command !== 'cut') return false;
      raiseClipboardEvent(command, document.activeElement ?? document.body);
      return true;
    },
  });
  installClipboardHandlers(() => workspace.active.view);
});

beforeEach(() => {
  webViewPastes = false;
  lastData = null;
  lastEvent = null;
  written = [];
  clipboardText = '';
  installFakeHost((cmd, args) => {
    if (cmd === 'clipboard.read_text') {
      if (clipboardText instanceof Error) throw clipboardText;
      return clipboardText;
    }
    if (cmd === 'clipboard.write_text') {
      if (clipboardText instanceof Error) throw clipboardText;
      written.push(String(args.text));
    }
    return null;
  });
});

afterEach(() => {
  for (const input of document.querySelectorAll('input, textarea')) input.remove();
  (document.activeElement as HTMLElement | null)?.blur();
});

function selectAllOf(view: EditorView): void {
  view.dispatch(view.state.tr.setSelection(new AllSelection(view.state.doc)));
}

async function plainTextOf(source: string, first?: string, last?: string): Promise<string> {
  const view = await editorWith(source);
  if (first) selectText(view, first, last);
  else selectAllOf(view);
  return serializePlainText(view.state.selection.content());
}

describe('serializePlainText', () => {
  it.each([
    [
      'heading, paragraph and list',
      '# heading\n\nparagraph\n\n* one\n* two\n* three\n',
      'heading\n\nparagraph\n\none\ntwo\nthree',
    ],
    ['nested list entries, without markers', '1. a\n   * b\n   * c\n2. d\n', 'a\nb\nc\nd'],
    ['a list entry with two paragraphs', '* p1\n\n  p2\n* x\n', 'p1\np2\nx'],
    ['a blockquote', '> q1\n>\n> q2\n', 'q1\n\nq2'],
    ['a table, cell by cell', '| h1 | h2 |\n| :- | -: |\n| c1 | c2 |\n', 'h1\n\nh2\n\nc1\n\nc2'],
    ['a code block with its line feeds', '```js\nlet a\nlet b\n```\n', 'let a\nlet b'],
    ['a rule between paragraphs', 'a\n\n---\n\nb\n', 'a\n\nb'],
    ['a hard break', 'line one\\\nline two\n', 'line one\nline two'],
    ['marks', 'some **bold** and `code`\n', 'some bold and code'],
  ])('%s', async (_name, source, expected) => {
    expect(await plainTextOf(source)).toBe(expected);
  });

  it('part of one paragraph gives exactly the selected characters', async () => {
    expect(await plainTextOf('a paragraph here\n', 'ragraph h')).toBe('ragraph h');
  });

  it('a selection from a paragraph into a list', async () => {
    expect(await plainTextOf('first para\n\n* one\n* two\n', 'para', 'on')).toBe('para\n\non');
  });

  it('empty paragraphs leave no trace', async () => {
    const view = await editorWith('x\n');
    const { paragraph } = view.state.schema.nodes;
    const blocks = [
      paragraph.create(null, view.state.schema.text('a')),
      paragraph.create(),
      paragraph.create(),
    ];
    blocks.push(paragraph.create(null, view.state.schema.text('b')));
    view.dispatch(view.state.tr.replaceWith(0, view.state.doc.content.size, blocks));
    selectAllOf(view);
    expect(serializePlainText(view.state.selection.content())).toBe('a\n\nb');
  });
});

describe('serializeClipboardHtml', () => {
  it("is the schema's HTML without any style attribute", async () => {
    const view = await editorWith('# Title\n\n| h1 | h2 |\n| :- | -: |\n| **c1** | c2 |\n');
    selectAllOf(view);
    const slice = view.state.selection.content();
    const raw = document.createElement('div');
    raw.append(DOMSerializer.fromSchema(view.state.schema).serializeFragment(slice.content, { document }));
    expect(raw.innerHTML).toContain('style=');

    const html = serializeClipboardHtml(view, slice);
    expect(html).not.toContain('style');
    const parsed = document.createElement('div');
    parsed.innerHTML = html;
    expect(parsed.querySelector('h1')?.textContent).toBe('Title');
    expect([...parsed.querySelectorAll('th, td')].map((c) => c.textContent)).toEqual([
      'h1',
      'h2',
      'c1',
      'c2',
    ]);
    expect(parsed.querySelector('strong')?.textContent).toBe('c1');
    expect(html.startsWith('<h1')).toBe(true);
  });
});

describe('serializeMarkdownText', () => {
  it('gives Markdown marks and list markers for mixed content', async () => {
    const view = await editorWith('a **bold** word\n\n* one\n* two\n');
    selectAllOf(view);
    const text = serializeMarkdownText(view, view.state.selection.content());
    expect(text).toContain('a **bold** word');
    expect(text).toMatch(/\* one\n\n?\* two/);
  });

  it('gives the bare text inside one uniformly formatted run', async () => {
    const view = await editorWith('**all bold here**\n\n* entry text\n');
    selectText(view, 'bold');
    expect(serializeMarkdownText(view, view.state.selection.content())).toBe('bold');
    selectText(view, 'try te');
    expect(serializeMarkdownText(view, view.state.selection.content())).toBe('try te');
  });
});

describe('copy and cut in the editor', () => {
  it('a copy puts clean text and HTML on the clipboard and keeps it from the editor', async () => {
    const view = await editorWith('# heading\n\nparagraph\n\n* one\n* two\n* three\n');
    view.focus();
    selectAllOf(view);
    const editorSaw = vi.fn();
    view.dom.addEventListener('copy', editorSaw);
    runCommand('copy');
    view.dom.removeEventListener('copy', editorSaw);
    expect(lastEvent!.defaultPrevented).toBe(true);
    expect(editorSaw).not.toHaveBeenCalled();
    expect(lastData!.getData('text/plain')).toBe('heading\n\nparagraph\n\none\ntwo\nthree');
    expect(lastData!.getData('text/html')).toContain('<h1');
    expect(lastData!.getData('text/html')).not.toContain('style');
  });

  it('a cut puts the same flavours on the clipboard and removes the selection in one undo step', async () => {
    const view = await editorWith('keep this\n\n* one\n* two\n');
    const before = markdown();
    view.focus();
    selectText(view, 'this', 'one');
    runCommand('cut');
    expect(lastData!.getData('text/plain')).toBe('this\n\none');
    expect(lastData!.getData('text/html')).toContain('<li');
    expect(view.state.doc.textContent).not.toContain('this');
    runCommand('undo');
    expect(markdown()).toBe(before);
  });

  it('leaves the event alone without a selection or without editor focus', async () => {
    const view = await editorWith('text\n');
    view.focus();
    placeCursor(view, 2);
    expect(raiseClipboardEvent('copy', view.dom).defaultPrevented).toBe(false);
    expect(lastData!.data.size).toBe(0);

    selectText(view, 'text');
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    expect(raiseClipboardEvent('copy', input).defaultPrevented).toBe(false);
    expect(raiseClipboardEvent('cut', input).defaultPrevented).toBe(false);
    expect(view.state.doc.textContent).toBe('text');
  });

  it('copy as Markdown gives Markdown text once; the next copy is plain again', async () => {
    const view = await editorWith('a **bold** word\n');
    view.focus();
    selectAllOf(view);
    runCommand('copyAsMarkdown');
    expect(lastData!.getData('text/plain')).toBe('a **bold** word\n');
    expect(lastData!.getData('text/html')).toContain('<strong>bold</strong>');
    runCommand('copy');
    expect(lastData!.getData('text/plain')).toBe('a bold word');
  });

  it('copy as Markdown with nothing selected copies nothing, and the flag does not linger', async () => {
    const view = await editorWith('a **bold** word\n');
    view.focus();
    placeCursor(view, 2);
    runCommand('copyAsMarkdown');
    expect(lastEvent).toBeNull();
    selectAllOf(view);
    runCommand('copy');
    expect(lastData!.getData('text/plain')).toBe('a bold word');
  });
});

describe('pastePlainText', () => {
  it('turns line breaks into paragraphs, without empty ones, in one undo step', async () => {
    const view = await editorWith('before\n\nafter\n');
    view.dispatch(
      view.state.tr.insert(findText(view, 'before').to + 1, view.state.schema.nodes.paragraph.create()),
    );
    placeCursor(view, findText(view, 'before').to + 2);
    clipboardText = 'a\n\nb\r\n\r\nc';
    runCommand('paste');
    await settle();
    expect(markdown()).toBe('before\n\na\n\nb\n\nc\n\nafter\n');
    runCommand('undo');
    expect(view.state.doc.textContent).toBe('beforeafter');
  });

  it("the paste command leaves the editor's paste to the web view when it pastes", async () => {
    const view = await editorWith('same\n');
    placeCursor(view, 2);
    clipboardText = 'plain';
    webViewPastes = true;
    runCommand('paste');
    await settle();
    expect(markdown()).toBe('same\n');
    expect(written).toEqual([]);
  });

  it('inserts the text as code inside a code block', async () => {
    const view = await editorWith('```\nx\n```\n');
    placeCursor(view, findText(view, 'x').to);
    clipboardText = '1\r\n2';
    await pastePlainText(workspace.active.view);
    expect(markdown()).toBe('```\nx1\n2\n```\n');
  });

  it('does nothing when the clipboard has no text', async () => {
    const view = await editorWith('same\n');
    placeCursor(view, 2);
    clipboardText = new Error('no text');
    await pastePlainText(workspace.active.view);
    clipboardText = '';
    await pastePlainText(workspace.active.view);
    expect(markdown()).toBe('same\n');
  });
});

describe('text fields', () => {
  function field(value: string, start: number, end: number): HTMLInputElement {
    const input = document.createElement('input');
    input.value = value;
    document.body.append(input);
    input.focus();
    input.setSelectionRange(start, end);
    return input;
  }

  it('copy writes the selection and leaves the field as it is', async () => {
    const input = field('find me', 5, 7);
    const typed = vi.fn();
    input.addEventListener('input', typed);
    runCommand('copy');
    await settle();
    expect(written).toEqual(['me']);
    expect(input.value).toBe('find me');
    expect(typed).not.toHaveBeenCalled();
  });

  it('cut removes the selection, puts the caret at its start and reports it as typing', async () => {
    const input = field('find me now', 4, 7);
    const typed = vi.fn();
    document.body.addEventListener('input', typed);
    runCommand('cut');
    await settle();
    document.body.removeEventListener('input', typed);
    expect(written).toEqual([' me']);
    expect(input.value).toBe('find now');
    expect([input.selectionStart, input.selectionEnd]).toEqual([4, 4]);
    expect(typed).toHaveBeenCalledOnce();
  });

  it('a failed write leaves the field unchanged', async () => {
    const input = field('abc', 0, 3);
    clipboardText = new Error('refused');
    await expect(copyFromField(input, true)).rejects.toBe('refused');
    expect(input.value).toBe('abc');
  });

  it('nothing selected, nothing copied', async () => {
    field('abc', 1, 1);
    runCommand('cut');
    await settle();
    expect(written).toEqual([]);
  });

  it('paste replaces the selection and puts the caret after the text', async () => {
    const input = field('one two', 4, 7);
    const typed = vi.fn();
    input.addEventListener('input', typed);
    clipboardText = 'three';
    runCommand('paste');
    await settle();
    expect(input.value).toBe('one three');
    expect([input.selectionStart, input.selectionEnd]).toEqual([9, 9]);
    expect(typed).toHaveBeenCalledOnce();
  });

  it('paste of an empty or unreadable clipboard does nothing', async () => {
    const input = field('same', 0, 4);
    const typed = vi.fn();
    input.addEventListener('input', typed);
    await pasteIntoField(input);
    clipboardText = new Error('no text');
    await pasteIntoField(input);
    expect(input.value).toBe('same');
    expect(typed).not.toHaveBeenCalled();
  });

  it('a field that reports no selection takes the paste at the end', async () => {
    const input = document.createElement('input');
    input.value = 'a@b';
    document.body.append(input);
    Object.defineProperty(input, 'selectionStart', { value: null });
    Object.defineProperty(input, 'selectionEnd', { value: null });
    clipboardText = '.org';
    await pasteIntoField(input);
    expect(input.value).toBe('a@b.org');
  });
});

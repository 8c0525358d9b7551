// Code blocks before and after their code editor arrives: until it is in, a
// block shows its text in a plain stand-in (a display formula waits for the
// formula typesetter too), follows the edits of its text, and then becomes the
// kit's block in place, with its code editor, language and copy button; the
// document's text and state stay as they were. A document without code blocks
// never fetches the code editor.

import { bringIntoView } from './visibility_control';
import './dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { TextSelection } from '../workspace/kit';
import { EditorView as CodeView } from '../../../page/node_modules/@codemirror/view/dist/index.js';
import { startEditor } from './editor_instance';

// Each test builds the page's modules and the editor kit afresh, which takes
// seconds on a busy machine.
vi.setConfig({ testTimeout: 20000, hookTimeout: 20000 });

type DocumentEditor = import('../../../page/document/editor').DocumentEditor;
type CodeBlocks = typeof import('../../../page/document/code_blocks');
type Typesetter = typeof import('../../../page/document/formula_typesetter');

interface Gate {
  open(): void;
  fetches: number;
}

function gate(): Gate & { wait: Promise<void> } {
  let open = () => undefined as void;
  const wait = new Promise<void>((resolve) => (open = resolve));
  return { wait, open, fetches: 0 };
}

let kitGate: ReturnType<typeof gate>;
let typesetterGate: ReturnType<typeof gate>;
let editor: DocumentEditor;
let codeBlocks: CodeBlocks;
let typesetter: Typesetter;
let root: HTMLElement;
let reports: boolean[];

beforeEach(async () => {
  vi.resetModules();
  kitGate = gate();
  typesetterGate = gate();
  // The code editor and the typesetter arrive when the test lets them.
  vi.doMock('../../../page/document/code_block_kit', async (original) => {
    kitGate.fetches += 1;
    await kitGate.wait;
    return original();
  });
  vi.doMock('../../../page/node_modules/katex/dist/katex.mjs', async (original) => {
    typesetterGate.fetches += 1;
    await typesetterGate.wait;
    return original();
  });
  codeBlocks = await import('../../../page/document/code_blocks');
  typesetter = await import('../../../page/document/formula_typesetter');
  document.body.replaceChildren();
  root = document.createElement('div');
  root.id = 'editor';
  document.body.append(root);
  // The editors of earlier tests may still report; each test hears its own.
  const heard: boolean[] = [];
  reports = heard;
  editor = await startEditor(root, (dirty) => heard.push(dirty));
});

const blocks = () => [...root.querySelectorAll<HTMLElement>('.milkdown-code-block')];
const standInText = (block: HTMLElement) =>
  block.querySelector('.milkdown-code-block-placeholder code')?.textContent ?? null;

/** Lets the code editor in and waits until no stand-in is left. */
async function letKitIn(): Promise<void> {
  kitGate.open();
  await codeBlocks.loadCodeBlockKit();
}

/** Shows a block's code editor, as its coming into view does. */
function showCodeEditor(block: HTMLElement): HTMLElement {
  bringIntoView(block);
  const code = block.querySelector<HTMLElement>('.cm-editor');
  expect(code).not.toBeNull();
  return code!;
}

const NOTE = 'Intro.\n\n```js\nconst a = 1;\n```\n\nMiddle.\n\n~~~\nplain\n~~~\n\nEnd.\n';

describe('before the code editor is in', () => {
  it('shows each block’s text in a stand-in and follows edits of it', async () => {
    await editor.load(NOTE);
    expect(kitGate.fetches).toBe(1);
    expect(blocks().map(standInText)).toEqual(['const a = 1;', 'plain']);
    expect(root.querySelector('.cm-editor')).toBeNull();

    const view = editor.view!;
    const inside = view.state.doc.textContent.indexOf('plain');
    let pos = -1;
    view.state.doc.descendants((node, at) => {
      if (node.type.name === 'code_block' && node.textContent === 'plain') pos = at + 1;
      return pos < 0;
    });
    expect(inside).toBeGreaterThan(0);
    view.dispatch(view.state.tr.insertText('very ', pos));
    expect(blocks().map(standInText)).toEqual(['const a = 1;', 'very plain']);
  });
});

describe('typed into before the code editor is in', () => {
  it('keeps every key, and the caret goes on in the code editor once it is in', async () => {
    await editor.load('Intro.\n\n```\nlet\n```\n');
    const view = editor.view!;
    let end = -1;
    view.state.doc.descendants((node, at) => {
      if (node.type.name === 'code_block') end = at + 1 + node.content.size;
      return end < 0;
    });
    view.focus();
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
    for (const key of ' x = 1;') view.dispatch(view.state.tr.insertText(key));
    expect(blocks().map(standInText)).toEqual(['let x = 1;']);

    await letKitIn();
    const [block] = blocks();
    // The selection inside the block built its code editor at once, no scrolling needed.
    expect(block.querySelector('.cm-content')?.textContent).toBe('let x = 1;');
    const code = CodeView.findFromDOM(block.querySelector<HTMLElement>('.cm-editor')!)!;
    expect(code.state.selection.main.head).toBe('let x = 1;'.length);
    expect(editor.fullMarkdown()).toBe('Intro.\n\n```\nlet x = 1;\n```\n');
  });
});

describe('once the code editor is in', () => {
  it('draws every block as the kit does, in place, and the text stays as it was', async () => {
    await editor.load(NOTE);
    const before = blocks();
    await letKitIn();
    const after = blocks();
    expect(after).toHaveLength(2);
    for (const block of after) expect(before).not.toContain(block);

    const code = showCodeEditor(after[0]);
    expect(code.querySelector('.cm-content')?.textContent).toBe('const a = 1;');
    // The kit's controls: the language picker with the block's language, the copy button.
    expect(after[0].querySelector('.language-button')?.textContent).toContain('js');
    expect(after[0].querySelector('.copy-button')).not.toBeNull();
    expect(showCodeEditor(after[1]).querySelector('.cm-content')?.textContent).toBe('plain');

    expect(editor.fullMarkdown()).toBe(NOTE);
    expect(editor.differsFromBaseline()).toBe(false);
    expect(reports.every((dirty) => !dirty)).toBe(true);
  });

  it('draws the blocks of the next document as the kit does at once', async () => {
    await letKitIn();
    await editor.load(NOTE);
    const [first] = blocks();
    expect(showCodeEditor(first).querySelector('.cm-content')?.textContent).toBe('const a = 1;');
    expect(kitGate.fetches).toBe(1);
  });

  it('shows a block turned into a formula typeset once the typesetter is in', async () => {
    await editor.load(NOTE);
    await letKitIn();
    const view = editor.view!;
    let pos = -1;
    view.state.doc.descendants((node, at) => {
      if (node.type.name === 'code_block' && node.textContent === 'plain') pos = at;
      return pos < 0;
    });
    view.dispatch(view.state.tr.setNodeAttribute(pos, 'language', 'LaTeX'));
    const formula = blocks()[1];
    showCodeEditor(formula);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(formula.querySelector('.preview .katex')).toBeNull();

    typesetterGate.open();
    await vi.waitFor(() => expect(formula.querySelector('.preview .katex')).not.toBeNull());
    expect(typesetterGate.fetches).toBe(1);
  });

  it('keeps a display formula in its stand-in until the typesetter is in too', async () => {
    const text = 'Area:\n\n$$\n\\pi r^2\n$$\n';
    await editor.load(text);
    await letKitIn();
    const [standIn] = blocks();
    expect(standInText(standIn)).toBe('\\pi r^2');

    typesetterGate.open();
    await typesetter.loadTypesetter();
    const [formula] = blocks();
    expect(formula).not.toBe(standIn);
    // The kit's block shows the typeset formula once its code editor is built.
    showCodeEditor(formula);
    await vi.waitFor(() => expect(formula.querySelector('.preview .katex')).not.toBeNull());
    expect(editor.fullMarkdown()).toBe(text);
  });
});

it('never fetches the code editor for a document without code blocks', async () => {
  await editor.load('# Title\n\nText with `inline code` and a $formula$.\n');
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(kitGate.fetches).toBe(0);
  expect(blocks()).toEqual([]);
});

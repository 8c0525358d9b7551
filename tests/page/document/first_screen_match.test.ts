// The first screen against the editor that replaces it: the same blocks in
// the same elements with the same text, so that it looks the same and the
// handover finds each block again.

import './dom_stubs';
import { beforeAll, describe, expect, it } from 'vitest';

import type { DocumentEditor } from '../../../page/document/editor';
import { startEditor } from './editor_instance';
import { drawFirstScreen, readMarkdown } from '../../../page/document/first_screen';

let editor: DocumentEditor;

const NOTE = `# Weekly notes

Plain text with *emphasis*, **strong**, ~~struck~~, \`code\` and a [link](https://example.com).
A second line of the same paragraph.

## Tasks

- [ ] write the report
- [x] send the invoice
  - nested item
    - deeper item

3. third
4. fourth

> A quote
> over two lines

| Name | Count |
|:-----|------:|
| one  | 1     |
| two  | 2     |

\`\`\`ts
const total = items.reduce((a, b) => a + b, 0);
\`\`\`

---

Трёхмерный текст по-русски, с формулой внутри.

[ref]: https://example.com/ref
`;

/** Tag and first class of an element, then its text with white space collapsed. */
function shape(element: Element): [string, string] {
  const cls = element.classList[0] ?? '';
  return [
    `${element.tagName.toLowerCase()}${cls ? '.' + cls : ''}`,
    (element.textContent ?? '').replace(/\s+/g, ' ').trim(),
  ];
}

/** The element tree under a block: tags, classes and the label's picture, without the text. */
function skeleton(element: Element): string {
  const picture = element.getAttribute('data-picture');
  const self = `${element.tagName.toLowerCase()}${[...element.classList]
    .sort()
    .map((c) => '.' + c)
    .join('')}${picture ? `[${picture}]` : ''}`;
  const children = [...element.children].map(skeleton);
  return children.length ? `${self}(${children.join(' ')})` : self;
}

describe('the first screen beside the editor', () => {
  let editorBlocks: [string, string][];
  let screenBlocks: [string, string][];
  let editorLists: string[];
  let screenLists: string[];

  beforeAll(async () => {
    const root = document.createElement('div');
    root.id = 'editor';
    document.body.append(root);
    editor = await startEditor(root, () => undefined);
    await editor.load(NOTE);
    const view = editor.view!;
    editorBlocks = [];
    editorLists = [];
    view.state.doc.forEach((_node, offset) => {
      const dom = view.nodeDOM(offset);
      if (!(dom instanceof Element)) return;
      editorBlocks.push(shape(dom));
      if (dom.matches('ul, ol')) editorLists.push(skeleton(dom));
    });
    const screen = drawFirstScreen(readMarkdown(NOTE), null);
    const drawn = [...screen.querySelector('.ProseMirror')!.children];
    screenBlocks = drawn.map(shape);
    screenLists = drawn.filter((b) => b.matches('ul, ol')).map(skeleton);
  });

  it('has the editor’s blocks, one for one, in the same elements', () => {
    expect(screenBlocks.map(([tag]) => tag)).toEqual(editorBlocks.map(([tag]) => tag));
  });

  it('draws list items in the elements of the editor’s list items, labels and all', () => {
    expect(screenLists).toEqual(editorLists);
  });

  it('shows the same text in every block but the code editor’s', () => {
    const prose = (blocks: [string, string][]) => blocks.filter(([tag]) => !tag.includes('code-block'));
    expect(prose(screenBlocks)).toEqual(prose(editorBlocks));
  });
});

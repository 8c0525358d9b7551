import { describe, expect, it } from 'vitest';
import './dom_stubs';
import { Schema } from '../../../page/node_modules/@milkdown/kit/lib/prose/model.js';
import { EditorState, TextSelection } from '../../../page/node_modules/@milkdown/kit/lib/prose/state.js';
import { EditorView } from '../../../page/node_modules/@milkdown/kit/lib/prose/view.js';

import { applyViewPlace, placeOfView } from '../../../page/document/view_place';

const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: { group: 'block', content: 'text*', toDOM: () => ['p', 0] },
    rule: { group: 'block', toDOM: () => ['hr'] },
    text: {},
  },
});

/** "first" and "second line" as paragraphs (positions 1-6 and 8-19), a rule after them. */
function editor(): { view: EditorView; scroller: HTMLElement } {
  const doc = schema.node('doc', null, [
    schema.node('paragraph', null, [schema.text('first')]),
    schema.node('paragraph', null, [schema.text('second line')]),
    schema.node('rule'),
  ]);
  const scroller = document.createElement('div');
  document.body.append(scroller);
  const view = new EditorView(scroller, { state: EditorState.create({ doc }) });
  return { view, scroller };
}

describe('putting the selection back', () => {
  it.each([
    ['a caret', 10, 10, 10, 10],
    ['a range, backwards', 15, 9, 15, 9],
    ['a caret beyond a document grown shorter', 400, 400, 19, 19],
    ['a range that ran beyond it', 3, 400, 3, 19],
    ['a caret between blocks, moved into the text after', 7, 7, 8, 8],
  ])('%s (%i-%i) comes back as %i-%i', (_label, anchor, head, wantAnchor, wantHead) => {
    const { view, scroller } = editor();
    applyViewPlace(view, scroller, { anchor, head, block: 0, offset: 0 });
    const { selection } = view.state;
    expect(selection).toBeInstanceOf(TextSelection);
    expect([selection.anchor, selection.head]).toEqual([wantAnchor, wantHead]);
    view.destroy();
  });

  it('reads back what it put, and leaves the document and its history alone', () => {
    const { view, scroller } = editor();
    const before = view.state.doc;
    applyViewPlace(view, scroller, { anchor: 12, head: 14, block: 1, offset: 0 });
    expect(view.state.doc).toBe(before);
    expect(placeOfView(view, scroller)).toMatchObject({ anchor: 12, head: 14 });
    view.destroy();
  });
});

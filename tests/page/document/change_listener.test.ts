import './dom_stubs';
import { afterEach, describe, expect, it } from 'vitest';
import { changeListener } from '../../../page/document/change_listener';
import {
  Editor,
  SerializerReady,
  TextSelection,
  commonmark,
  defaultValueCtx,
  editorViewCtx,
  listenerCtx,
  rootCtx,
  serializerCtx,
  type EditorView,
  type MilkdownPlugin,
} from '../workspace/kit';

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Heard {
  updated: string[];
  markdown: [string, string][];
  /** Documents the kit's serialiser wrote. */
  written: number;
}

let editor: Editor | null = null;

async function build(text: string): Promise<{ view: EditorView; heard: Heard }> {
  const root = document.createElement('div');
  document.body.append(root);
  const heard: Heard = { updated: [], markdown: [], written: 0 };
  const countWrites: MilkdownPlugin = (ctx) => async () => {
    await ctx.wait(SerializerReady);
    ctx.update(serializerCtx, (serialize) => (doc) => {
      heard.written++;
      return serialize(doc);
    });
  };
  editor = Editor.make()
    .config((ctx) => {
      ctx.set(rootCtx, root);
      ctx.set(defaultValueCtx, text);
      ctx
        .get(listenerCtx)
        .updated((_ctx, doc) => heard.updated.push(doc.textContent))
        .markdownUpdated((_ctx, markdown, previous) => heard.markdown.push([markdown, previous]));
    })
    .use(commonmark)
    .use(countWrites)
    .use(changeListener);
  await editor.create();
  return { view: editor.action((ctx) => ctx.get(editorViewCtx)), heard };
}

afterEach(async () => {
  await editor?.destroy();
  editor = null;
});

describe('the change reports', () => {
  it('write no Markdown while the editor is built', async () => {
    const { heard } = await build('# One\n\ntwo\n\n- three\n');
    expect(heard.written).toBe(0);
  });

  it('come 200 ms after the last change, with the Markdown before and after it', async () => {
    const { view, heard } = await build('abc\n');
    view.dispatch(view.state.tr.insertText('X', 2));
    await settle(120);
    view.dispatch(view.state.tr.insertText('Y', 3));
    await settle(120);
    expect(heard.updated).toEqual([]);
    await settle(150);
    expect(heard.updated).toEqual(['aXYbc']);
    expect(heard.markdown).toEqual([['aXYbc\n', 'abc\n']]);
    expect(heard.written).toBe(2);

    view.dispatch(view.state.tr.delete(2, 4));
    await settle(250);
    expect(heard.updated).toEqual(['aXYbc', 'abc']);
    expect(heard.markdown.at(-1)).toEqual(['abc\n', 'aXYbc\n']);
  });

  it.each([
    [
      'a change kept out of the undo history',
      (view: EditorView) => view.state.tr.insertText('X', 2).setMeta('addToHistory', false),
    ],
    [
      'a selection move',
      (view: EditorView) => view.state.tr.setSelection(TextSelection.create(view.state.doc, 1)),
    ],
    ['a change and its reversal', (view: EditorView) => view.state.tr.insertText('X', 2).delete(2, 3)],
  ])('stay silent after %s', async (_name, make) => {
    const { view, heard } = await build('abc\n');
    view.dispatch(make(view));
    await settle(250);
    expect(heard).toEqual({ updated: [], markdown: [], written: 0 });
  });

  it('end with the editor: a pending report is dropped', async () => {
    const { view, heard } = await build('abc\n');
    view.dispatch(view.state.tr.insertText('X', 2));
    await editor!.destroy();
    editor = null;
    await settle(250);
    expect(heard.updated).toEqual([]);
  });
});

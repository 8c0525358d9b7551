// A real editor instance in jsdom for tests that drive commands against it.

import '../document/dom_stubs';
import { TextSelection, type EditorView } from './kit';
import { workspace } from '../../../page/workspace/workspace';

let root: HTMLElement | null = null;

/** Builds (or rebuilds) the editor with this Markdown and returns its view. */
export async function editorWith(markdown: string): Promise<EditorView> {
  if (!root) {
    root = document.createElement('div');
    root.id = 'editor';
    document.body.append(root);
    workspace.configure({ root });
  }
  await workspace.active.load(markdown);
  const view = workspace.active.view;
  if (!view) throw new Error('no editor view');
  return view;
}

/** Position range of the first occurrence of `text` inside one text node. */
export function findText(view: EditorView, text: string): { from: number; to: number } {
  let found: { from: number; to: number } | null = null;
  view.state.doc.descendants((node, pos) => {
    if (found || !node.isText) return !found;
    const index = node.text!.indexOf(text);
    if (index >= 0) found = { from: pos + index, to: pos + index + text.length };
    return false;
  });
  if (!found) throw new Error(`text not in the document: ${text}`);
  return found;
}

/** Selects from the start of `first` to the end of `last` (`last` defaults to `first`). */
export function selectText(view: EditorView, first: string, last: string = first): void {
  const from = findText(view, first).from;
  const to = findText(view, last).to;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, to)));
}

export function placeCursor(view: EditorView, pos: number): void {
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos)));
}

export function markdown(): string {
  return workspace.active.editor.markdown();
}

// The extension every code block's code editor gets: it draws the find
// matches that fall inside the block (code_highlights.ts hands them out),
// with the classes the document's own highlights have.

import {
  Decoration,
  ViewPlugin,
  type DecorationSet,
  type EditorView as CodeView,
  type ViewUpdate,
} from '@codemirror/view';
import { codeEditorBuilt, codeMatchesOf } from './code_highlights';

function decorationsOf(code: CodeView): DecorationSet {
  const marks = codeMatchesOf(code).map((m) =>
    Decoration.mark({ class: m.current ? 'find-match-current' : 'find-match' }).range(m.from, m.to),
  );
  return Decoration.set(marks, true);
}

export const codeFindHighlights = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;

    constructor(code: CodeView) {
      this.decorations = decorationsOf(code);
      codeEditorBuilt(code);
    }

    update(update: ViewUpdate): void {
      this.decorations = decorationsOf(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

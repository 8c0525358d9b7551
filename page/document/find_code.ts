// Highlights inside code blocks. A code block draws its text in a code editor
// of its own, where the document's highlights do not reach; an extension of
// those code editors (page/document/find_code_marks.ts, fetched with them)
// draws the matches that fall inside the block, with the same classes. A block
// gets its code editor only once it comes into view, so a new code editor asks
// for the matches of its block as soon as it is placed.

import type { EditorView as CodeView } from '@codemirror/view';
import type { EditorView } from '@milkdown/kit/prose/view';
import { findState, fitsDocument } from './find_state';

/** A match inside one code block, in the block's own text offsets. */
export interface CodeMatch {
  from: number;
  to: number;
  current: boolean;
}

/** The matches of each code editor that has any; replaced as a whole on every refresh. */
let codeMatches = new Map<CodeView, CodeMatch[]>();
/** The editor view whose code blocks were last refreshed. */
let lastView: EditorView | null = null;
/** Every code editor with the highlight extension, by its element. */
const codeEditors = new WeakMap<Element, CodeView>();

/** The matches that fall inside the code editor's text, in its own offsets. */
export function codeMatchesOf(code: CodeView): readonly CodeMatch[] {
  const length = code.state.doc.length;
  return (codeMatches.get(code) ?? []).filter((m) => m.from < m.to && m.to <= length);
}

/**
 * Called by the highlight extension of a new code editor: from now on it
 * gets the matches of its block, the current ones as soon as it is placed.
 */
export function codeEditorBuilt(code: CodeView): void {
  codeEditors.set(code.dom, code);
  // Placed into its block only after its extensions are set up.
  if (findState.matches.length > 0) {
    queueMicrotask(() => {
      if (lastView && !lastView.isDestroyed && lastView.dom.contains(code.dom)) refreshCodeMatches(lastView);
    });
  }
}

/** Asks a code editor to draw its matches again, now or, in the middle of its own update, right after. */
function repaint(code: CodeView): void {
  try {
    code.dispatch({});
  } catch {
    queueMicrotask(() => code.dispatch({}));
  }
}

/** The code block around a document position: its element, where its text starts, and its code editor. */
export interface CodeBlockAt {
  block: HTMLElement;
  /** Document position of the block's first character. */
  start: number;
  /** Null while the block is out of view and shows only a stand-in. */
  code: CodeView | null;
}

/** The code block that holds `pos`, or null when the position is not inside one. */
export function codeBlockAt(view: EditorView, pos: number): CodeBlockAt | null {
  const $pos = view.state.doc.resolve(pos);
  if ($pos.depth === 0 || !$pos.parent.type.spec.code) return null;
  const block = view.nodeDOM($pos.before());
  if (!(block instanceof HTMLElement)) return null;
  const editor = block.querySelector<HTMLElement>('.cm-editor');
  return { block, start: $pos.start(), code: editor ? (codeEditors.get(editor) ?? null) : null };
}

/**
 * Hands every code editor of the view the current matches inside its block
 * and has it redraw; code editors that had matches and have none now are
 * cleared.
 */
export function refreshCodeMatches(view: EditorView): void {
  const previous = codeMatches;
  const next = new Map<CodeView, CodeMatch[]>();
  const size = view.state.doc.content.size;
  findState.matches.forEach((match, index) => {
    if (!fitsDocument(match, size)) return;
    const at = codeBlockAt(view, match.docFrom);
    if (!at?.code) return;
    const list = next.get(at.code) ?? [];
    list.push({
      from: match.docFrom - at.start,
      to: match.docTo - at.start,
      current: index === findState.current,
    });
    next.set(at.code, list);
  });
  codeMatches = next;
  lastView = view;
  for (const code of new Set([...previous.keys(), ...next.keys()])) repaint(code);
}

/** Drops the matches of all code editors (a new document or a closed panel). */
export function forgetCodeMatches(): void {
  const previous = codeMatches;
  codeMatches = new Map();
  lastView = null;
  for (const code of previous.keys()) repaint(code);
}

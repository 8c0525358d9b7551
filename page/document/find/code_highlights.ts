// Highlights inside code blocks. A code block draws its text in a code editor
// of its own, where the document's highlights do not reach; an extension of
// those code editors (code_marks.ts beside this file, fetched with them) draws
// the matches that fall inside the block, with the same classes. A block gets
// its code editor only once it comes into view, so a new code editor asks for
// the matches of its block as soon as it is placed.

import type { EditorView as CodeView } from '@codemirror/view';
import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';
import { fitsDocument, type FindMatch } from './query';

/** A match inside one code block, in the block's own text offsets. */
export interface CodeMatch {
  from: number;
  to: number;
  current: boolean;
}

/** The matches a document's find state has, with the index of the current one. */
export interface MatchList {
  matches: readonly FindMatch[];
  current: number;
}

/** The matches handed to each code editor that has any; every refresh replaces a document's set. */
const handedOut = new WeakMap<CodeView, readonly CodeMatch[]>();
/** Every code editor with the highlight extension, by its element. */
const codeEditors = new WeakMap<Element, CodeView>();
/** The highlights of every editor view with the find plugin. */
const live = new Set<CodeHighlights>();

/** The matches that fall inside the code editor's text, in its own offsets. */
export function codeMatchesOf(code: CodeView): readonly CodeMatch[] {
  const length = code.state.doc.length;
  return (handedOut.get(code) ?? []).filter((m) => m.from < m.to && m.to <= length);
}

/**
 * Called by the highlight extension of a new code editor: from now on it
 * gets the matches of its block, the current ones as soon as it is placed.
 */
export function codeEditorBuilt(code: CodeView): void {
  codeEditors.set(code.dom, code);
  // Placed into its block only after its extensions are set up.
  queueMicrotask(() => {
    for (const highlights of live) highlights.adopt(code);
  });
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

/** A code block's place in the document: its own position, and where its text starts and ends. */
interface CodeRange {
  pos: number;
  start: number;
  end: number;
}

/** The code blocks inside each top-level block, counted from the top-level block's position. */
const codeRanges = new WeakMap<Node, readonly CodeRange[]>();

function codeRangesIn(top: Node): readonly CodeRange[] {
  let ranges = codeRanges.get(top);
  if (ranges) return ranges;
  const found: CodeRange[] = [];
  const visit = (node: Node, pos: number): boolean => {
    if (node.type.spec.code && node.isTextblock) {
      found.push({ pos, start: pos + 1, end: pos + 1 + node.content.size });
      return false;
    }
    return !node.isTextblock; // the inline content holds no blocks
  };
  if (visit(top, 0)) top.descendants((node, pos) => visit(node, pos + 1));
  ranges = found;
  codeRanges.set(top, ranges);
  return ranges;
}

/** The document's code blocks in document order; an edit looks at the top-level blocks it changed only. */
function codeBlocksOf(doc: Node): CodeRange[] {
  const blocks: CodeRange[] = [];
  doc.forEach((top, offset) => {
    for (const r of codeRangesIn(top))
      blocks.push({ pos: offset + r.pos, start: offset + r.start, end: offset + r.end });
  });
  return blocks;
}

/** The code editor of the code block at `pos`, or null while the block shows only its stand-in. */
function codeEditorOf(view: EditorView, pos: number): CodeView | null {
  const block = view.nodeDOM(pos);
  if (!(block instanceof HTMLElement)) return null;
  const editor = block.querySelector<HTMLElement>('.cm-editor');
  return editor ? (codeEditors.get(editor) ?? null) : null;
}

/** The code-block part of one editor view's highlights. */
export class CodeHighlights {
  /** The code editors handed matches at the last refresh. */
  private codes = new Set<CodeView>();
  private shown: MatchList = { matches: [], current: 0 };

  constructor(private readonly view: EditorView) {
    live.add(this);
  }

  /**
   * Hands every code editor of the view the matches inside its block and
   * has it redraw; code editors that had matches and have none now are
   * cleared.
   */
  refresh(list: MatchList): void {
    const next = this.matchesByCodeEditor(list);
    const previous = this.codes;
    for (const code of previous) if (!next.has(code)) handedOut.delete(code);
    for (const [code, matches] of next) handedOut.set(code, matches);
    this.codes = new Set(next.keys());
    this.shown = list;
    for (const code of new Set([...previous, ...next.keys()])) repaint(code);
  }

  /** The matches inside code blocks that have their code editor, by code editor. */
  private matchesByCodeEditor(list: MatchList): Map<CodeView, CodeMatch[]> {
    const next = new Map<CodeView, CodeMatch[]>();
    const view = this.view;
    if (list.matches.length === 0) return next;
    const doc = view.state.doc;
    const blocks = codeBlocksOf(doc);
    if (blocks.length === 0) return next;
    let b = 0;
    list.matches.forEach((match, index) => {
      if (!fitsDocument(match, doc.content.size)) return;
      while (b < blocks.length && blocks[b].end <= match.docFrom) b++;
      const block = blocks[b];
      if (!block || match.docFrom < block.start) return;
      const code = codeEditorOf(view, block.pos);
      if (!code) return;
      const inBlock = next.get(code) ?? [];
      inBlock.push({
        from: match.docFrom - block.start,
        to: match.docTo - block.start,
        current: index === list.current,
      });
      next.set(code, inBlock);
    });
    return next;
  }

  /** A code editor just placed: when it lies in this view and there are matches, they are handed out again. */
  adopt(code: CodeView): void {
    const view = this.view;
    if (this.shown.matches.length > 0 && !view.isDestroyed && view.dom.contains(code.dom))
      this.refresh(this.shown);
  }

  destroy(): void {
    live.delete(this);
    for (const code of this.codes) {
      handedOut.delete(code);
      if (!this.view.isDestroyed) repaint(code);
    }
    this.codes.clear();
  }
}

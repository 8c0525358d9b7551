// The caret drawn by the editor itself (the theme hides the web view's own):
// a thin bar that shows on which side of a mark boundary typing goes, and
// the arrow keys that step across such a boundary before they move. The
// kit's feature draws it at once after every change and every selection
// change, each time reading the layout (the caret's box, the editor's box)
// and forcing another one to restart the bar's blinking: two to four full
// layouts of the document per key press, where the screen needs one. This
// one draws the bar once per frame, in the frame's own callbacks, so it
// shares the layout the frame makes anyway; the blinking restarts through
// the bar's animation itself, or by its class from one frame to the next.

import type { Editor } from '@milkdown/kit/core';
import { Mark } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, TextSelection, type EditorState } from '@milkdown/kit/prose/state';
import type { ResolvedPos } from '@milkdown/kit/prose/model';
import { Decoration, DecorationSet, type EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';

const BLINK = 'prosemirror-virtual-cursor-animation';
/** Set on the page's root once the user first presses a key or a button: the caret blinks from then on. */
export const BLINKS_ATTRIBUTE = 'data-caret-blinks';
const FIRST_INPUT = ['keydown', 'pointerdown'] as const;

/**
 * Lets the caret blink from the user's first key or click on. Until then it
 * stands still: a program just started, with nobody at it yet, then draws
 * nothing at all once its text is on screen.
 */
function blinkOnFirstInput(doc: Document): () => void {
  const root = doc.documentElement;
  if (root.hasAttribute(BLINKS_ATTRIBUTE)) return () => undefined;
  const start = () => {
    root.setAttribute(BLINKS_ATTRIBUTE, '');
    stop();
  };
  const stop = () => {
    for (const type of FIRST_INPUT) doc.removeEventListener(type, start, true);
  };
  for (const type of FIRST_INPUT) doc.addEventListener(type, start, true);
  return stop;
}

/** The marks of the text before and after `$pos`. */
function marksAround($pos: ResolvedPos): [readonly Mark[] | undefined, readonly Mark[] | undefined] {
  const index = $pos.index();
  const after = $pos.parent.maybeChild(index);
  let before = $pos.textOffset ? after : null;
  if (!before && index > 0) before = $pos.parent.maybeChild(index - 1);
  return [before?.marks, after?.marks];
}

function caretOf(state: EditorState): TextSelection | null {
  const { selection } = state;
  return selection instanceof TextSelection ? selection : null;
}

/** The box of the caret: the end of the web view's selection, or the editor's own idea of it. */
function caretBox(view: EditorView, toStart: boolean): { top: number; bottom: number; left: number } | null {
  const selection = window.getSelection();
  if (!selection || !selection.rangeCount) return null;
  const range = selection.getRangeAt(0).cloneRange();
  range.collapse(toStart);
  const rects = range.getClientRects();
  const rect = rects.length ? rects[rects.length - 1] : null;
  if (rect?.height) return rect;
  return view.coordsAtPos(view.state.selection.head);
}

function draw(view: EditorView, bar: HTMLElement): void {
  if (view.isDestroyed) return;
  const { state, dom } = view;
  const selection = caretOf(state);
  if (!selection) return;
  const box = caretBox(view, selection.$head === selection.$from);
  if (!box) return;
  const editor = dom.getBoundingClientRect();
  let className = 'prosemirror-virtual-cursor';
  const $pos = selection.$head;
  const [before, after] = marksAround($pos);
  const marks = state.storedMarks || $pos.marks();
  if (selection.$cursor && before && after && !Mark.sameSet(before, after)) {
    if (Mark.sameSet(before, marks)) className += ' prosemirror-virtual-cursor-left';
    else if (Mark.sameSet(after, marks)) className += ' prosemirror-virtual-cursor-right';
  }
  const height = `${box.bottom - box.top}px`;
  const left = `${box.left - editor.left}px`;
  const top = `${box.top - editor.top}px`;
  bar.className = bar.classList.contains(BLINK) ? `${className} ${BLINK}` : className;
  if (bar.style.height !== height) bar.style.height = height;
  if (bar.style.left !== left) bar.style.left = left;
  if (bar.style.top !== top) bar.style.top = top;
  // A caret that moved shows steadily before it blinks again: its blinking
  // starts over, or starts in the next frame when it has ended or not begun.
  const running = bar.getAnimations?.() ?? [];
  if (running.length > 0) {
    for (const animation of running) animation.currentTime = 0;
  } else {
    bar.classList.remove(BLINK);
    requestAnimationFrame(() => bar.classList.add(BLINK));
  }
}

/** The plugin: the bar as a widget at the start of the document, drawn once per frame after changes. */
export function virtualCaretPlugin(): Plugin {
  const bar = document.createElement('div');
  return new Plugin({
    key: new PluginKey('QUILTPAD_VIRTUAL_CARET'),
    view: (view) => {
      let frame = 0;
      const request = () => {
        if (frame) return;
        frame = requestAnimationFrame(() => {
          frame = 0;
          draw(view, bar);
        });
      };
      const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(request);
      observer?.observe(view.dom);
      const doc = view.dom.ownerDocument;
      doc.addEventListener('selectionchange', request);
      const stopWaiting = blinkOnFirstInput(doc);
      request();
      return {
        update: request,
        destroy: () => {
          if (frame) cancelAnimationFrame(frame);
          doc.removeEventListener('selectionchange', request);
          stopWaiting();
          observer?.disconnect();
        },
      };
    },
    props: {
      handleKeyDown: (view, event) => {
        const selection = caretOf(view.state);
        if (
          event.altKey ||
          event.ctrlKey ||
          event.metaKey ||
          event.shiftKey ||
          event.isComposing ||
          (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') ||
          !selection ||
          !selection.empty
        )
          return false;
        const $pos = selection.$head;
        const [before, after] = marksAround($pos);
        const marks = view.state.storedMarks || $pos.marks();
        // At a boundary of marks the first press changes the side typing goes to.
        if (before && after && !Mark.sameSet(before, after)) {
          if (event.key === 'ArrowLeft' && !Mark.sameSet(before, marks)) {
            view.dispatch(view.state.tr.setStoredMarks(before));
            return true;
          }
          if (event.key === 'ArrowRight' && !Mark.sameSet(after, marks)) {
            view.dispatch(view.state.tr.setStoredMarks(after));
            return true;
          }
        }
        // Next to a boundary the press moves onto it keeping the marks of the side it came from.
        if (event.key === 'ArrowLeft' && $pos.textOffset === 1) {
          view.dispatch(
            view.state.tr
              .setSelection(TextSelection.create(view.state.doc, $pos.pos - 1))
              .setStoredMarks($pos.marks()),
          );
          return true;
        }
        if (
          event.key === 'ArrowRight' &&
          $pos.textOffset + 1 === $pos.parent.maybeChild($pos.index())?.nodeSize
        ) {
          view.dispatch(
            view.state.tr
              .setSelection(TextSelection.create(view.state.doc, $pos.pos + 1))
              .setStoredMarks($pos.marks()),
          );
          return true;
        }
        return false;
      },
      decorations: (state) => {
        const selection = caretOf(state);
        if (!selection || !selection.empty) return null;
        return DecorationSet.create(state.doc, [
          Decoration.widget(0, bar, { key: 'prosemirror-virtual-cursor' }),
        ]);
      },
      attributes: { class: 'virtual-cursor-enabled' },
    },
  });
}

/** The caret of `virtualCaretPlugin` in place of the kit's; the kit's cursor feature must be told to leave its own out. */
export function useVirtualCaret(editor: Editor): void {
  editor.use($prose(() => virtualCaretPlugin()));
}

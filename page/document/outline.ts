// The editor's side of the outline: a plugin that keeps the heading list of
// the document in its state, tells one listener after every update of the
// view (a new list, or only a moved caret), and puts the caret into a heading
// with the heading scrolled to the top of the editor.

import type { Editor } from '@milkdown/kit/core';
import type { NodeType } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, TextSelection, type EditorState } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import {
  changedRange,
  collectHeadings,
  headingIndexAt,
  updateHeadings,
  type HeadingList,
} from './outline_headings';

export type { HeadingList, OutlineHeading } from './outline_headings';

const outlineKey = new PluginKey<HeadingList>('QUILTPAD_OUTLINE');

/** Told of the view after it was built and after every update; null once it is gone. */
export type OutlineListener = (view: EditorView | null) => void;

let listener: OutlineListener = () => undefined;
/** The view the listener was last told of. */
let shownView: EditorView | null = null;

function tell(view: EditorView | null): void {
  shownView = view;
  listener(view);
}

/** The one listener (the outline panel); replaces the one before. */
export function setOutlineListener(next: OutlineListener): void {
  listener = next;
  next(shownView);
}

/** The heading list of the state, or null for a state without the plugin. */
export function headingListOf(state: EditorState): HeadingList | null {
  return outlineKey.getState(state) ?? null;
}

/** The index of the heading the caret is in or under, or -1. */
export function currentHeadingIndex(state: EditorState): number {
  const list = headingListOf(state);
  return list ? headingIndexAt(list.headings, state.selection.head) : -1;
}

/** The space left above a heading scrolled to the top, in pixels. */
const SCROLL_MARGIN = 12;

/** True for an element that scrolls its content vertically (not one that only overflows). */
function scrolls(element: HTMLElement): boolean {
  const overflow = getComputedStyle(element).overflowY;
  return (overflow === 'auto' || overflow === 'scroll') && element.scrollHeight > element.clientHeight;
}

/** Scrolls the nearest scrolling ancestor of the editor so that the node at `pos` is at its top. */
function scrollToTop(view: EditorView, pos: number): void {
  const element = view.nodeDOM(pos);
  if (!(element instanceof HTMLElement)) return;
  let box: HTMLElement | null = view.dom.parentElement;
  while (box && !scrolls(box)) box = box.parentElement;
  if (!box) return;
  box.scrollTop += element.getBoundingClientRect().top - box.getBoundingClientRect().top - SCROLL_MARGIN;
}

/**
 * Puts the caret at the start of the heading's text, gives the editor the
 * focus and scrolls the heading to the top. False when the list has no such
 * heading.
 */
export function jumpToHeading(view: EditorView, index: number): boolean {
  const heading = headingListOf(view.state)?.headings[index];
  if (!heading) return false;
  const selection = TextSelection.create(view.state.doc, heading.pos + 1);
  view.dispatch(view.state.tr.setSelection(selection));
  view.focus();
  scrollToTop(view, heading.pos);
  return true;
}

/** The heading type of the state's schema (every document's schema has one). */
function headingType(state: EditorState): NodeType {
  const type = state.schema.nodes['heading'];
  if (!type) throw new Error('The document schema has no headings');
  return type;
}

/** The outline's plugin, made afresh for every editor instance. */
export function createOutlinePlugin(): Plugin<HeadingList> {
  return new Plugin<HeadingList>({
    key: outlineKey,
    state: {
      init: (_config, state) => collectHeadings(state.doc, headingType(state)),
      apply: (tr, list, before, after) =>
        tr.docChanged
          ? updateHeadings(list, before.doc, after.doc, headingType(after), changedRange(tr))
          : list,
    },
    view: (view) => {
      tell(view);
      return {
        update: (next, previous) => {
          if (
            next.state.selection.eq(previous.selection) &&
            headingListOf(next.state) === headingListOf(previous)
          )
            return;
          tell(next);
        },
        // An instance destroyed after its successor was built leaves the successor shown.
        destroy: () => {
          if (shownView === view) tell(null);
        },
      };
    },
  });
}

/** Adds the outline's plugin; call before the editor is created. */
export function useOutline(editor: Editor): void {
  editor.use($prose(() => createOutlinePlugin()));
}

// Running a search and moving through its matches: the debounce of the query
// field, stepping with wrap-around, and scrolling the current match into view.

import type { EditorView } from '@milkdown/kit/prose/view';
import { getEditorView } from './editor';
import { codeBlockAt } from './find_code';
import { computeMatches, currentMatch, findState, queryText, redraw, updateCounter } from './find_state';
import type { FindMatch } from './find_text';

export const SEARCH_DELAY_MS = 150;
/** Where the current match comes to rest: this far below the top of the visible document. */
export const MATCH_OFFSET_PX = 120;

let searchTimer: ReturnType<typeof setTimeout> | null = null;

/** Searches the document for the query; the first match becomes current. */
export function runSearch(query: string): void {
  const view = getEditorView();
  if (!view) return;
  computeMatches(view, query);
  updateCounter();
  redraw(view);
  scrollToCurrent(view);
}

/** Restarts the wait after an input in the query field. */
export function scheduleSearch(): void {
  cancelPendingSearch();
  searchTimer = setTimeout(() => {
    searchTimer = null;
    runSearch(queryText());
  }, SEARCH_DELAY_MS);
}

/** Runs a still-pending search at once; nothing when none is pending. */
export function flushSearch(): void {
  if (searchTimer === null) return;
  cancelPendingSearch();
  runSearch(queryText());
}

export function cancelPendingSearch(): void {
  if (searchTimer !== null) clearTimeout(searchTimer);
  searchTimer = null;
}

/** Moves the current match by `delta`, wrapping around at either end. */
export function step(delta: number): void {
  const count = findState.matches.length;
  if (count === 0) return;
  findState.current = (((findState.current + delta) % count) + count) % count;
  updateCounter();
  const view = getEditorView();
  if (!view) return;
  redraw(view);
  scrollToCurrent(view);
}

/** Scrolls #editor smoothly so that the current match's top lies 120 px below its visible top. */
export function scrollToCurrent(view: EditorView): void {
  const match = currentMatch();
  const area = document.getElementById('editor');
  if (!match || !area) return;
  let top: number;
  try {
    top = codeLineTop(view, match) ?? view.coordsAtPos(match.docFrom).top;
  } catch {
    return; // a position the view cannot place
  }
  const offset = top - area.getBoundingClientRect().top;
  area.scrollTo({ top: area.scrollTop + offset - MATCH_OFFSET_PX, behavior: 'smooth' });
}

const CODE_EDITOR_WAIT_MS = 3000;

/**
 * The screen top of the match's line when it lies in a code block, else
 * undefined. The editor itself only knows where the whole block is, since the
 * block draws its own text. The block's code editor places any of its lines,
 * drawn yet or not. A block out of view has no code editor yet, only a
 * stand-in with the same text but other line heights: its line gives a first
 * aim, and once the scroll has brought the block in and its code editor is
 * built, the scroll is aimed again.
 */
function codeLineTop(view: EditorView, match: FindMatch): number | undefined {
  const at = codeBlockAt(view, match.docFrom);
  if (!at) return undefined;
  const { block, code } = at;
  const offset = match.docFrom - at.start;
  if (code) return code.documentTop + code.lineBlockAt(Math.min(offset, code.state.doc.length)).top;

  const standIn = block.querySelector('.milkdown-code-block-placeholder code')?.firstChild;
  if (!(standIn instanceof Text) || offset >= standIn.length) return undefined;
  const built = new MutationObserver(() => {
    if (!block.querySelector('.cm-editor')) return;
    built.disconnect();
    // After the code editor's first measuring, which is due in this frame too.
    requestAnimationFrame(() => {
      if (getEditorView() === view && currentMatch() === match) scrollToCurrent(view);
    });
  });
  built.observe(block, { childList: true, subtree: true });
  setTimeout(() => built.disconnect(), CODE_EDITOR_WAIT_MS);
  const range = document.createRange();
  range.setStart(standIn, offset);
  range.setEnd(standIn, offset + 1);
  return range.getBoundingClientRect().top;
}

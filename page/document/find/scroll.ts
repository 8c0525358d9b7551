// Scrolling the current match into view: its top comes to rest a fixed
// distance below the top of the document's scrolling area.

import type { EditorView } from '@milkdown/kit/prose/view';
import { codeBlockAt } from './code_highlights';
import { currentMatch } from './plugin';
import type { FindMatch } from './query';

/** Where the current match comes to rest: this far below the top of the visible document. */
export const MATCH_OFFSET_PX = 120;

/** Scrolls `area` smoothly so that the view's current match lies 120 px below its visible top. */
export function scrollToCurrent(view: EditorView, area: HTMLElement): void {
  const match = currentMatch(view.state);
  if (!match) return;
  let top: number;
  try {
    top = codeLineTop(view, area, match) ?? view.coordsAtPos(match.docFrom).top;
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
function codeLineTop(view: EditorView, area: HTMLElement, match: FindMatch): number | undefined {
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
      if (!view.isDestroyed && currentMatch(view.state) === match) scrollToCurrent(view, area);
    });
  });
  built.observe(block, { childList: true, subtree: true });
  setTimeout(() => built.disconnect(), CODE_EDITOR_WAIT_MS);
  const range = document.createRange();
  range.setStart(standIn, offset);
  range.setEnd(standIn, offset + 1);
  return range.getBoundingClientRect().top;
}

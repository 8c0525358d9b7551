// The status line at the bottom: path, word and character counts of the
// complete Markdown, zoom and saved state. It follows the document state and
// zoom changes at once, and typing 300 ms after the last input.

import { documentState, subscribeDocumentState } from '../document/document_state';
import { getFullMarkdown } from '../document/editor';
import { currentZoom, ZOOM_CHANGED } from './zoom';

const REFRESH_AFTER_INPUT_MS = 300;
const UNTITLED = 'Untitled';

let statusbar: HTMLElement | null = null;
let refreshTimer: ReturnType<typeof setTimeout> | null = null;

export interface TextCounts {
  words: number;
  /** UTF-16 code units: a character outside the BMP counts two. */
  chars: number;
}

/** Markup characters that separate words as white space does. */
const MARKUP = /[#*_`>[\]()~-]/g;

/** Counts words (markup characters count as spaces) and characters of the text. */
export function countWords(text: string): TextCounts {
  // \s covers the Unicode space separators, the line and paragraph separators and U+FEFF.
  const words = text.replace(MARKUP, ' ').match(/[^\s]+/g);
  return { words: words?.length ?? 0, chars: text.length };
}

/**
 * The status line for a document state, its Markdown and a zoom factor. A
 * document without a path has never been saved, so it never reads as saved.
 */
export function statusLine(path: string | null, dirty: boolean, markdown: string, zoom: number): string {
  const { words, chars } = countWords(markdown);
  const state = dirty || path === null ? 'не сохранено' : 'сохранено';
  return `${path || UNTITLED} · ${words} сл. · ${chars} зн. · ${Math.round(zoom * 100)}% · ${state}`;
}

/** Recomputes and shows the status line; nothing without the element. */
export function updateStatusBar(): void {
  if (!statusbar) return;
  statusbar.textContent = statusLine(
    documentState.currentPath,
    documentState.dirty,
    getFullMarkdown(),
    currentZoom(),
  );
}

/** Start-up: looks up `statusbar`, installs the three triggers and shows the first line. */
export function initStatusBar(): void {
  statusbar = document.getElementById('statusbar');
  subscribeDocumentState(() => updateStatusBar());
  window.addEventListener(ZOOM_CHANGED, () => updateStatusBar());
  // #editor stays when the editor instance inside it is replaced.
  document.getElementById('editor')?.addEventListener('input', () => {
    if (refreshTimer !== null) clearTimeout(refreshTimer);
    refreshTimer = setTimeout(() => {
      refreshTimer = null;
      updateStatusBar();
    }, REFRESH_AFTER_INPUT_MS);
  });
  updateStatusBar();
}

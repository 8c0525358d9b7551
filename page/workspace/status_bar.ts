// The status line at the bottom: path, word and character counts of the
// complete Markdown (kept per block by the editor host), zoom and saved
// state. It follows the document state and zoom changes at once, and typing
// 300 ms after the last input.

import { countWords, type TextCounts } from '../document/text_counts';
import { workspace } from './workspace';
import { currentZoom, ZOOM_CHANGED } from './zoom';

const REFRESH_AFTER_INPUT_MS = 300;
const UNTITLED = 'Untitled';

let statusbar: HTMLElement | null = null;
let refreshTimer: ReturnType<typeof setTimeout> | null = null;

export { countWords, type TextCounts };

/**
 * The status line for a document state, the counts of its Markdown and a
 * zoom factor. A document without a path has never been saved, so it never
 * reads as saved.
 */
export function statusLine(path: string | null, dirty: boolean, counts: TextCounts, zoom: number): string {
  const { words, chars } = counts;
  const state = dirty || path === null ? 'не сохранено' : 'сохранено';
  return `${path || UNTITLED} · ${words} сл. · ${chars} зн. · ${Math.round(zoom * 100)}% · ${state}`;
}

/** Recomputes and shows the status line; nothing without the element. */
export function updateStatusBar(): void {
  if (!statusbar) return;
  statusbar.textContent = statusLine(
    workspace.active.path,
    workspace.active.dirty,
    workspace.active.editor.textCounts(),
    currentZoom(),
  );
}

/** Start-up: looks up `statusbar`, installs the three triggers and shows the first line. */
export function initStatusBar(): void {
  statusbar = document.getElementById('statusbar');
  workspace.on('state', () => updateStatusBar());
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

// The sidebar's width: dragged at its right edge, a double click there gives
// back the usual width, Left and Right on the focused edge change it in
// steps. The width is kept in local storage across runs.

import { readSetting, writeSetting } from '../util/stored_settings';

export const SIDEBAR_WIDTH_KEY = 'quiltpad.sidebarWidth';
export const DEFAULT_SIDEBAR_WIDTH = 220;
export const MIN_SIDEBAR_WIDTH = 150;
export const MAX_SIDEBAR_WIDTH = 600;
/** How far one press of Left or Right moves the edge. */
export const SIDEBAR_WIDTH_STEP = 20;

const LABEL = 'Ширина боковой панели';
const HINT = 'Потяните, чтобы изменить ширину боковой панели; двойной щелчок — обычная ширина';

/** A width in whole pixels within the limits; anything not a finite number gives the usual width. */
export function clampSidebarWidth(width: unknown): number {
  if (typeof width !== 'number' || !Number.isFinite(width)) return DEFAULT_SIDEBAR_WIDTH;
  return Math.round(Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, width)));
}

/** Reads a number from the start of the stored text ("300px" is 300); missing or unreadable text gives the usual width. */
export function readStoredSidebarWidth(text: string | null): number {
  return text ? clampSidebarWidth(Number.parseFloat(text)) : DEFAULT_SIDEBAR_WIDTH;
}

let handle: HTMLElement | null = null;
let width = DEFAULT_SIDEBAR_WIDTH;

/** The width in force. */
export function sidebarWidth(): number {
  return width;
}

/** Gives the sidebar the width (limited); `keep` stores it too. */
export function setSidebarWidth(wanted: number, keep: boolean): void {
  width = clampSidebarWidth(wanted);
  document.documentElement.style.setProperty('--sidebar-width', `${width}px`);
  handle?.setAttribute('aria-valuenow', String(width));
  if (keep) writeSetting(SIDEBAR_WIDTH_KEY, String(width));
}

function wireHandle(edge: HTMLElement): void {
  edge.setAttribute('role', 'separator');
  edge.setAttribute('aria-orientation', 'vertical');
  edge.setAttribute('aria-label', LABEL);
  edge.setAttribute('aria-valuemin', String(MIN_SIDEBAR_WIDTH));
  edge.setAttribute('aria-valuemax', String(MAX_SIDEBAR_WIDTH));
  edge.setAttribute('aria-valuenow', String(width));
  edge.title = HINT;
  edge.tabIndex = 0;

  let drag: { pointer: number; startX: number; startWidth: number } | null = null;
  const end = (): void => {
    if (!drag) return;
    drag = null;
    document.documentElement.removeAttribute('data-sidebar-resizing');
    writeSetting(SIDEBAR_WIDTH_KEY, String(width));
  };
  edge.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    // No text selection and no focus change while dragging.
    event.preventDefault();
    edge.setPointerCapture(event.pointerId);
    // The width shown, which a narrow window may hold below the one kept.
    const shown = document.getElementById('sidebar')?.getBoundingClientRect().width;
    drag = { pointer: event.pointerId, startX: event.clientX, startWidth: shown ? Math.round(shown) : width };
    document.documentElement.setAttribute('data-sidebar-resizing', '');
  });
  edge.addEventListener('pointermove', (event) => {
    if (drag?.pointer !== event.pointerId) return;
    setSidebarWidth(drag.startWidth + event.clientX - drag.startX, false);
  });
  edge.addEventListener('pointerup', end);
  edge.addEventListener('pointercancel', end);
  edge.addEventListener('lostpointercapture', end);
  edge.addEventListener('dblclick', () => setSidebarWidth(DEFAULT_SIDEBAR_WIDTH, true));
  edge.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey || event.shiftKey) return;
    const steps: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1 };
    const step = steps[event.key];
    if (step === undefined) return;
    event.preventDefault();
    setSidebarWidth(width + step * SIDEBAR_WIDTH_STEP, true);
  });
}

/** Start-up: applies the stored width and wires the sidebar's edge. */
export function initSidebarWidth(): void {
  handle = document.getElementById('sidebar-resizer');
  setSidebarWidth(readStoredSidebarWidth(readSetting(SIDEBAR_WIDTH_KEY)), false);
  if (handle) wireHandle(handle);
}

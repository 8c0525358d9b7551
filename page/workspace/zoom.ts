// The web view's zoom factor: stepped in tenths from commands and Ctrl+wheel,
// applied by the host, kept in local storage and announced to the page with
// the window event "zoom-changed" (detail: the new factor).

import { webview } from '../host/bridge';
import { showToast } from '../ui/toast';
import {
  clampZoom,
  DEFAULT_ZOOM,
  readSetting,
  readStoredZoom,
  writeSetting,
  ZOOM_KEY,
} from '../util/stored_settings';

export { clampZoom } from '../util/stored_settings';

export const ZOOM_CHANGED = 'zoom-changed';

let zoom = DEFAULT_ZOOM;
let failureReported = false;

/** One tenth up (+1) or down (-1) from the factor, landing on tenths: 1.04 → 1.1, 1.25 → 1.4. */
export function zoomStep(factor: number, direction: 1 | -1): number {
  return clampZoom((Math.round(factor * 10) + direction) / 10);
}

/** The zoom factor the host last applied. */
export function currentZoom(): number {
  return zoom;
}

/**
 * Asks the host for the factor (clamped). On success it is in force, stored
 * and announced; a failure is shown once per page load, later ones silently
 * keep the previous zoom.
 */
export async function applyZoom(factor: number): Promise<void> {
  const target = clampZoom(factor);
  try {
    await webview.setZoom(target);
  } catch (e) {
    if (!failureReported) {
      failureReported = true;
      showToast(String(e));
    }
    return;
  }
  zoom = target;
  writeSetting(ZOOM_KEY, String(target));
  window.dispatchEvent(new CustomEvent<number>(ZOOM_CHANGED, { detail: target }));
}

export function zoomIn(): Promise<void> {
  return applyZoom(zoomStep(zoom, 1));
}

export function zoomOut(): Promise<void> {
  return applyZoom(zoomStep(zoom, -1));
}

export function zoomReset(): Promise<void> {
  return applyZoom(DEFAULT_ZOOM);
}

/** Ctrl/Meta+wheel: one step per event, up zooms in; the web view's own zoom and scrolling are suppressed. */
function onWheel(event: WheelEvent): void {
  if (!event.ctrlKey && !event.metaKey) return;
  event.preventDefault();
  void applyZoom(zoomStep(zoom, event.deltaY < 0 ? 1 : -1));
}

/** Start-up: applies the stored zoom, then installs the Ctrl+wheel handler. */
export async function initZoom(): Promise<void> {
  await applyZoom(readStoredZoom(readSetting(ZOOM_KEY)));
  window.addEventListener('wheel', onWheel, { passive: false });
}

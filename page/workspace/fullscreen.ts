// Fullscreen mirrors the window's real state, which the host owns; the page
// only shows it through the root's `data-fullscreen` and never stores it.

import { hostWindow } from '../host/bridge';
import { showToast } from '../ui/toast';

/** Brings `data-fullscreen` in line with the window. */
export function setFullscreenAttribute(on: boolean): void {
  document.documentElement.setAttribute('data-fullscreen', on ? 'on' : 'off');
}

/** Asks the window to enter or leave fullscreen; true when it accepted. */
export async function applyFullscreen(on: boolean): Promise<boolean> {
  try {
    await hostWindow.setFullscreen(on);
  } catch (e) {
    showToast(String(e));
    return false;
  }
  setFullscreenAttribute(on);
  return true;
}

/** Whether the window is fullscreen, or null when it cannot say. */
async function windowIsFullscreen(): Promise<boolean | null> {
  try {
    return await hostWindow.isFullscreen();
  } catch {
    return null;
  }
}

/** F11: the opposite of the window's current state. */
export async function toggleFullscreen(): Promise<boolean> {
  const now = await windowIsFullscreen();
  if (now === null) return false;
  return applyFullscreen(!now);
}

/** Leaves fullscreen; outside it only corrects the attribute and yields false. */
export async function exitFullscreen(): Promise<boolean> {
  const now = await windowIsFullscreen();
  if (now === null) return false;
  if (now) return applyFullscreen(false);
  setFullscreenAttribute(false);
  return false;
}

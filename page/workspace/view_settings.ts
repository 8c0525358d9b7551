// The text column's width (`data-width`), and the start-up step that restores
// it together with the window's fullscreen state.

import { hostWindow } from '../host/bridge';
import { setFullscreenAttribute } from './fullscreen';
import {
  normaliseTextWidth,
  readSetting,
  type TextWidth,
  WIDTH_KEY,
  writeSetting,
} from '../util/stored_settings';

export type { TextWidth } from '../util/stored_settings';

/** `full` when `data-width` is `full`, otherwise `column`. */
export function currentTextWidth(): TextWidth {
  return normaliseTextWidth(document.documentElement.getAttribute('data-width'));
}

/** Shows and stores the width. */
export function setTextWidth(width: TextWidth): void {
  const value = normaliseTextWidth(width);
  document.documentElement.setAttribute('data-width', value);
  writeSetting(WIDTH_KEY, value);
}

/** The command `toggleWidth`: the other mode. */
export function toggleWidth(): void {
  setTextWidth(currentTextWidth() === 'full' ? 'column' : 'full');
}

/**
 * Start-up: the stored width (written back normalised), then the window's
 * fullscreen state. Rejects with the host's text when the window cannot say.
 */
export async function initWidthAndFullscreen(): Promise<void> {
  setTextWidth(normaliseTextWidth(readSetting(WIDTH_KEY)));
  setFullscreenAttribute(await hostWindow.isFullscreen());
}

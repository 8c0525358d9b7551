// Whether the outline panel is shown (`data-outline`), kept in local storage.

import { OUTLINE_KEY, readSetting, storedOutlineShown, writeSetting } from '../util/stored_settings';

/** True while `data-outline` is `shown`. */
export function outlineShown(): boolean {
  return document.documentElement.getAttribute('data-outline') === 'shown';
}

/** Shows or hides the panel and stores the choice. */
export function setOutlineShown(shown: boolean): void {
  const value = shown ? 'shown' : 'hidden';
  document.documentElement.setAttribute('data-outline', value);
  writeSetting(OUTLINE_KEY, value);
}

/** Start-up: shown only for a stored "shown"; the stored text is left as it is. */
export function applyStoredOutlineVisibility(): void {
  const shown = storedOutlineShown(readSetting(OUTLINE_KEY));
  document.documentElement.setAttribute('data-outline', shown ? 'shown' : 'hidden');
}

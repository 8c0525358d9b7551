// Spell checking while typing: the host's checker on or off, the editor's
// `spellcheck` attribute to match, kept in local storage. On by default.

import { spelling } from '../host/bridge';
import { showToast } from '../ui/toast';
import { readSetting, SPELLING_KEY, storedSpellingOn, writeSetting } from '../util/stored_settings';

let enabled = true;

/** Whether spell checking is on. */
export function spellingEnabled(): boolean {
  return enabled;
}

function markEditor(on: boolean): void {
  document.getElementById('editor')?.setAttribute('spellcheck', on ? 'true' : 'false');
}

/**
 * Asks the host to turn the checker on or off; on success the editor's
 * attribute follows and the choice is stored. A failure is shown and
 * changes nothing.
 */
export async function applySpelling(on: boolean): Promise<void> {
  try {
    await spelling.setEnabled(on);
  } catch (e) {
    showToast(String(e));
    return;
  }
  enabled = on;
  markEditor(on);
  writeSetting(SPELLING_KEY, on ? 'on' : 'off');
}

/** The command `toggleSpelling`. */
export function toggleSpelling(): Promise<void> {
  return applySpelling(!enabled);
}

/** Start-up: the stored choice. */
export function initSpelling(): Promise<void> {
  return applySpelling(storedSpellingOn(readSetting(SPELLING_KEY)));
}

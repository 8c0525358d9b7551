// The colour theme: the user's choice (`system`, `light`, `dark`) is stored;
// the root's `data-theme` shows the resolved `light` or `dark`. While the
// choice is `system` the page follows the desktop's dark preference live.

import {
  normaliseTheme,
  readSetting,
  THEME_KEY,
  type ThemeChoice,
  writeSetting,
} from '../util/stored_settings';

export type { ThemeChoice } from '../util/stored_settings';

const DARK_QUERY = '(prefers-color-scheme: dark)';
const NEXT_CHOICE: Record<ThemeChoice, ThemeChoice> = { system: 'light', light: 'dark', dark: 'system' };

let choice: ThemeChoice = 'system';

function darkQuery(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
}

/** `system` is `dark` when the desktop prefers dark, else `light`. */
export function resolveTheme(theme: ThemeChoice): 'light' | 'dark' {
  if (theme !== 'system') return theme;
  return darkQuery()?.matches ? 'dark' : 'light';
}

export function applyTheme(theme: ThemeChoice): void {
  choice = theme;
  writeSetting(THEME_KEY, theme);
  document.documentElement.setAttribute('data-theme', resolveTheme(theme));
}

/** system → light → dark → system; yields the new choice. */
export function cycleTheme(): ThemeChoice {
  const next = NEXT_CHOICE[choice];
  applyTheme(next);
  return next;
}

/** The choice, never the resolved theme. */
export function currentTheme(): ThemeChoice {
  return choice;
}

/** Start-up: the stored choice, then following the desktop while it is `system`. */
export function initTheme(): void {
  applyTheme(normaliseTheme(readSetting(THEME_KEY)));
  darkQuery()?.addEventListener('change', () => {
    if (choice === 'system') applyTheme('system');
  });
}

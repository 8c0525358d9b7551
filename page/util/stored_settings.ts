// The view settings kept in local storage, and how each stored text is read
// back. Every value is stored as text; anything unreadable reads as the default.

export const ZOOM_KEY = 'quiltpad.zoom';
export const WIDTH_KEY = 'quiltpad.width';
export const THEME_KEY = 'quiltpad.theme';
export const SIDEBAR_KEY = 'quiltpad.sidebar';
export const OUTLINE_KEY = 'quiltpad.outline';
export const SPELLING_KEY = 'quiltpad.spelling';

export type TextWidth = 'column' | 'full';
export type ThemeChoice = 'system' | 'light' | 'dark';

export const MIN_ZOOM = 0.5;
export const MAX_ZOOM = 3;
export const DEFAULT_ZOOM = 1;

/** The stored text under the key, or null when it is missing or storage is unusable. */
export function readSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores the text; a storage that refuses it only loses the setting. */
export function writeSetting(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The setting lasts until the page is reloaded.
  }
}

/** A finite number limited to 0.5…3; anything else gives 1. */
export function clampZoom(factor: unknown): number {
  if (typeof factor !== 'number' || !Number.isFinite(factor)) return DEFAULT_ZOOM;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, factor));
}

/** Reads a decimal number from the start of the text ("1.25x" is 1.25); else 1. */
export function readStoredZoom(text: string | null): number {
  if (!text) return DEFAULT_ZOOM;
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? clampZoom(value) : DEFAULT_ZOOM;
}

/** `full` stays `full`; anything else, a missing value included, is `column`. */
export function normaliseTextWidth(value: string | null | undefined): TextWidth {
  return value === 'full' ? 'full' : 'column';
}

/** Exactly "light", "dark" or "system"; anything else reads as `system`. */
export function normaliseTheme(value: string | null | undefined): ThemeChoice {
  return value === 'light' || value === 'dark' ? value : 'system';
}

/** The sidebar is hidden only when the stored text is exactly "hidden". */
export function storedSidebarHidden(value: string | null): boolean {
  return value === 'hidden';
}

/** The outline panel is shown only when the stored text is exactly "shown"; it starts hidden. */
export function storedOutlineShown(value: string | null): boolean {
  return value === 'shown';
}

/** Spell checking is off only when the stored text is exactly "off". */
export function storedSpellingOn(value: string | null): boolean {
  return value !== 'off';
}

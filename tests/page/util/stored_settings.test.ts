import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clampZoom,
  normaliseTextWidth,
  normaliseTheme,
  readSetting,
  readStoredZoom,
  storedSidebarHidden,
  writeSetting,
} from '../../../page/util/stored_settings';

describe('reading stored view settings', () => {
  it.each([
    [null, 1],
    ['', 1],
    ['abc', 1],
    ['7', 3],
    ['0.2', 0.5],
    ['1.25x', 1.25],
    ['1.1', 1.1],
    ['0.5', 0.5],
    ['3', 3],
    ['Infinity', 1],
    ['-Infinity', 1],
    ['NaN', 1],
    ['-2', 0.5],
    [' 2', 2],
  ])('zoom %j reads as %d', (stored, expected) => {
    expect(readStoredZoom(stored)).toBe(expected);
  });

  it.each([
    [1.7, 1.7],
    [0.1, 0.5],
    [99, 3],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    [undefined, 1],
    ['2', 1],
  ])('clampZoom(%j) is %d', (factor, expected) => {
    expect(clampZoom(factor)).toBe(expected);
  });

  it.each([
    ['full', 'full'],
    ['column', 'column'],
    ['wide', 'column'],
    ['FULL', 'column'],
    [null, 'column'],
  ])('width %j reads as %s', (stored, expected) => {
    expect(normaliseTextWidth(stored)).toBe(expected);
  });

  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    [' light', 'system'],
    ['', 'system'],
    [null, 'system'],
  ])('theme %j reads as %s', (stored, expected) => {
    expect(normaliseTheme(stored)).toBe(expected);
  });

  it.each([
    ['hidden', true],
    ['HIDDEN', false],
    ['shown', false],
    ['', false],
    [null, false],
  ])('sidebar %j hidden: %s', (stored, expected) => {
    expect(storedSidebarHidden(stored)).toBe(expected);
  });
});

describe('local storage access', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
  });

  it('reads and writes text under the key', () => {
    writeSetting('quiltpad.zoom', '1.1');
    expect(localStorage.getItem('quiltpad.zoom')).toBe('1.1');
    expect(readSetting('quiltpad.zoom')).toBe('1.1');
    expect(readSetting('quiltpad.width')).toBeNull();
  });

  it('treats a storage that throws as empty and keeps going', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    expect(readSetting('quiltpad.theme')).toBeNull();
    expect(() => writeSetting('quiltpad.theme', 'dark')).not.toThrow();
  });
});

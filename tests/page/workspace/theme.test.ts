import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type ThemeModule = typeof import('../../../page/workspace/theme');

/** A desktop whose dark preference the test switches, seen through matchMedia. */
class FakeDesktop {
  dark = false;
  queries: string[] = [];
  private listeners: (() => void)[] = [];

  install(): void {
    // eslint-disable-next-line @typescript-eslint/no-this-alias
    const self = this;
    window.matchMedia = ((query: string) => {
      this.queries.push(query);
      return {
        media: query,
        get matches() {
          return self.dark;
        },
        addEventListener: (_type: string, listener: () => void) => this.listeners.push(listener),
        removeEventListener: () => undefined,
      } as unknown as MediaQueryList;
    }) as typeof window.matchMedia;
  }

  switchTo(dark: boolean): void {
    this.dark = dark;
    for (const listener of this.listeners) listener();
  }
}

let desktop: FakeDesktop;
let theme: ThemeModule;
const root = document.documentElement;

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  root.removeAttribute('data-theme');
  desktop = new FakeDesktop();
  desktop.install();
  theme = await import('../../../page/workspace/theme');
});

afterEach(() => {
  delete (window as { matchMedia?: unknown }).matchMedia;
});

describe('theme', () => {
  it('cycles system → light → dark → system from the default', () => {
    theme.initTheme();
    expect(theme.currentTheme()).toBe('system');
    const seen = [1, 2, 3, 4].map(() => [theme.cycleTheme(), root.getAttribute('data-theme')]);
    expect(seen).toEqual([
      ['light', 'light'],
      ['dark', 'dark'],
      ['system', 'light'],
      ['light', 'light'],
    ]);
    expect(localStorage.getItem('quiltpad.theme')).toBe('light');
  });

  it.each([
    [null, 'system', 'light'],
    ['dark', 'dark', 'dark'],
    ['light', 'light', 'light'],
    ['Dark', 'system', 'light'],
    ['sepia', 'system', 'light'],
  ])('stored %j starts as %s shown %s, and is written back', (stored, choice, shown) => {
    if (stored !== null) localStorage.setItem('quiltpad.theme', stored);
    theme.initTheme();
    expect(theme.currentTheme()).toBe(choice);
    expect(root.getAttribute('data-theme')).toBe(shown);
    expect(localStorage.getItem('quiltpad.theme')).toBe(choice);
  });

  it('follows the desktop live while the choice is system, and only then', () => {
    theme.initTheme();
    expect(desktop.queries).toContain('(prefers-color-scheme: dark)');
    expect(root.getAttribute('data-theme')).toBe('light');
    desktop.switchTo(true);
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(theme.currentTheme()).toBe('system');

    theme.applyTheme('light');
    desktop.switchTo(false);
    desktop.switchTo(true);
    expect(root.getAttribute('data-theme')).toBe('light');

    theme.applyTheme('system');
    expect(root.getAttribute('data-theme')).toBe('dark');
    desktop.switchTo(false);
    expect(root.getAttribute('data-theme')).toBe('light');
  });

  it('a dark desktop makes the stored system choice start dark', () => {
    desktop.dark = true;
    theme.initTheme();
    expect(root.getAttribute('data-theme')).toBe('dark');
  });

  it('resolves system to light without media queries', async () => {
    delete (window as { matchMedia?: unknown }).matchMedia;
    vi.resetModules();
    theme = await import('../../../page/workspace/theme');
    expect(() => theme.initTheme()).not.toThrow();
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(theme.resolveTheme('dark')).toBe('dark');
  });
});

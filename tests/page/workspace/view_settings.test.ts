import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type HostCall } from './fake_host';

type Modules = {
  width: typeof import('../../../page/workspace/view_settings');
  fullscreen: typeof import('../../../page/workspace/fullscreen');
  sidebar: typeof import('../../../page/workspace/sidebar_visibility');
};

/** The window's fullscreen state as the host keeps it, with switchable failures. */
const host = { fullscreen: false, queryFails: false, setFails: false };
let calls: HostCall[];
let m: Modules;
const root = document.documentElement;
const toast = () => document.getElementById('toast')!;

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  for (const name of ['data-width', 'data-fullscreen', 'data-sidebar']) root.removeAttribute(name);
  document.body.innerHTML = '<div id="toast" hidden></div>';
  Object.assign(host, { fullscreen: false, queryFails: false, setFails: false });
  calls = installFakeHost((cmd, args) => {
    if (cmd === 'window.is_fullscreen') {
      if (host.queryFails) throw new Error('no window');
      return host.fullscreen;
    }
    if (cmd === 'window.set_fullscreen') {
      if (host.setFails) throw new Error('the window refused');
      host.fullscreen = args.fullscreen as boolean;
    }
    return null;
  });
  m = {
    width: await import('../../../page/workspace/view_settings'),
    fullscreen: await import('../../../page/workspace/fullscreen'),
    sidebar: await import('../../../page/workspace/sidebar_visibility'),
  };
});

describe('text width', () => {
  it.each([
    [null, 'column'],
    ['wide', 'column'],
    ['full', 'full'],
    ['column', 'column'],
  ])('stored %j starts as %s and is written back', async (stored, expected) => {
    if (stored !== null) localStorage.setItem('quiltpad.width', stored);
    await m.width.initWidthAndFullscreen();
    expect(root.getAttribute('data-width')).toBe(expected);
    expect(m.width.currentTextWidth()).toBe(expected);
    expect(localStorage.getItem('quiltpad.width')).toBe(expected);
  });

  it('toggles between column and full, storing each', () => {
    expect(m.width.currentTextWidth()).toBe('column');
    m.width.toggleWidth();
    expect(root.getAttribute('data-width')).toBe('full');
    expect(localStorage.getItem('quiltpad.width')).toBe('full');
    m.width.toggleWidth();
    expect(root.getAttribute('data-width')).toBe('column');
    root.setAttribute('data-width', 'odd');
    expect(m.width.currentTextWidth()).toBe('column');
  });
});

describe('fullscreen', () => {
  it('start-up reads the window state', async () => {
    host.fullscreen = true;
    await m.width.initWidthAndFullscreen();
    expect(root.getAttribute('data-fullscreen')).toBe('on');
  });

  it('start-up fails with the host text when the window cannot say', async () => {
    host.queryFails = true;
    await expect(m.width.initWidthAndFullscreen()).rejects.toBe('no window');
    expect(root.getAttribute('data-width')).toBe('column');
  });

  it('F11 twice enters and leaves fullscreen for real', async () => {
    expect(await m.fullscreen.toggleFullscreen()).toBe(true);
    expect(host.fullscreen).toBe(true);
    expect(root.getAttribute('data-fullscreen')).toBe('on');
    expect(await m.fullscreen.toggleFullscreen()).toBe(true);
    expect(host.fullscreen).toBe(false);
    expect(root.getAttribute('data-fullscreen')).toBe('off');
    const sets = calls.filter((c) => c.cmd === 'window.set_fullscreen').map((c) => c.args.fullscreen);
    expect(sets).toEqual([true, false]);
  });

  it('exit leaves fullscreen, or outside it only corrects the attribute', async () => {
    host.fullscreen = true;
    root.setAttribute('data-fullscreen', 'on');
    expect(await m.fullscreen.exitFullscreen()).toBe(true);
    expect(host.fullscreen).toBe(false);
    expect(root.getAttribute('data-fullscreen')).toBe('off');

    root.setAttribute('data-fullscreen', 'on');
    expect(await m.fullscreen.exitFullscreen()).toBe(false);
    expect(root.getAttribute('data-fullscreen')).toBe('off');
    expect(calls.filter((c) => c.cmd === 'window.set_fullscreen')).toHaveLength(1);
  });

  it('a refused change is shown every time and leaves the attribute', async () => {
    root.setAttribute('data-fullscreen', 'off');
    host.setFails = true;
    expect(await m.fullscreen.applyFullscreen(true)).toBe(false);
    expect(toast().textContent).toBe('the window refused');
    toast().textContent = '';
    expect(await m.fullscreen.toggleFullscreen()).toBe(false);
    expect(toast().textContent).toBe('the window refused');
    expect(root.getAttribute('data-fullscreen')).toBe('off');
  });

  it('does nothing and shows nothing when the window cannot say', async () => {
    root.setAttribute('data-fullscreen', 'on');
    host.queryFails = true;
    expect(await m.fullscreen.toggleFullscreen()).toBe(false);
    expect(await m.fullscreen.exitFullscreen()).toBe(false);
    expect(root.getAttribute('data-fullscreen')).toBe('on');
    expect(toast().textContent).toBe('');
    expect(calls.filter((c) => c.cmd === 'window.set_fullscreen')).toHaveLength(0);
  });
});

describe('sidebar visibility', () => {
  it.each([
    [null, 'shown'],
    ['hidden', 'hidden'],
    ['HIDDEN', 'shown'],
    ['shown', 'shown'],
  ])('stored %j starts %s and is not written back', (stored, expected) => {
    if (stored !== null) localStorage.setItem('quiltpad.sidebar', stored);
    m.sidebar.applyStoredSidebarVisibility();
    expect(root.getAttribute('data-sidebar')).toBe(expected);
    expect(localStorage.getItem('quiltpad.sidebar')).toBe(stored);
  });

  it('toggles and stores', () => {
    m.sidebar.toggleSidebar();
    expect(root.getAttribute('data-sidebar')).toBe('hidden');
    expect(localStorage.getItem('quiltpad.sidebar')).toBe('hidden');
    m.sidebar.toggleSidebar();
    expect(root.getAttribute('data-sidebar')).toBe('shown');
    expect(localStorage.getItem('quiltpad.sidebar')).toBe('shown');
  });
});

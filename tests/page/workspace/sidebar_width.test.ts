import { beforeEach, describe, expect, it, vi } from 'vitest';

let width: typeof import('../../../page/workspace/sidebar_width');

const root = document.documentElement;
const shown = () => root.style.getPropertyValue('--sidebar-width');
const stored = () => localStorage.getItem('quiltpad.sidebarWidth');
const edge = () => document.getElementById('sidebar-resizer')!;

function pointer(type: string, clientX: number, init: { button?: number; pointerId?: number } = {}): Event {
  const event = new MouseEvent(type, { clientX, button: init.button ?? 0, bubbles: true, cancelable: true });
  Object.defineProperty(event, 'pointerId', { value: init.pointerId ?? 1 });
  edge().dispatchEvent(event);
  return event;
}

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  root.removeAttribute('style');
  document.body.innerHTML = '<aside id="sidebar"></aside><div id="sidebar-resizer"></div>';
  Element.prototype.setPointerCapture ??= () => undefined;
  width = await import('../../../page/workspace/sidebar_width');
});

describe('the stored width', () => {
  it.each([
    [null, 220],
    ['', 220],
    ['abc', 220],
    ['NaN', 220],
    ['Infinity', 220],
    ['300', 300],
    ['300px', 300],
    ['250.6', 251],
    ['50', 150],
    ['-5', 150],
    ['9000', 600],
  ])('%j starts at %i px', (text, px) => {
    if (text !== null) localStorage.setItem('quiltpad.sidebarWidth', text);
    width.initSidebarWidth();
    expect(shown()).toBe(`${px}px`);
    expect(edge().getAttribute('aria-valuenow')).toBe(String(px));
    // Reading alone writes nothing back.
    expect(stored()).toBe(text);
  });
});

describe('the edge', () => {
  beforeEach(() => width.initSidebarWidth());

  it('follows the pointer while dragged, within the limits, and keeps the width where it is let go', () => {
    expect(pointer('pointerdown', 221).defaultPrevented).toBe(true);
    expect(root.hasAttribute('data-sidebar-resizing')).toBe(true);
    pointer('pointermove', 321);
    expect(shown()).toBe('320px');
    expect(stored()).toBeNull();
    pointer('pointermove', 2000);
    expect(shown()).toBe('600px');
    pointer('pointermove', -100);
    expect(shown()).toBe('150px');
    pointer('pointermove', 271);
    pointer('pointerup', 271);
    expect([shown(), stored()]).toEqual(['270px', '270']);
    expect(root.hasAttribute('data-sidebar-resizing')).toBe(false);
    // Moves after the release, and of other buttons, change nothing.
    pointer('pointermove', 400);
    pointer('pointerdown', 400, { button: 2 });
    pointer('pointermove', 500);
    expect(shown()).toBe('270px');
  });

  it('starts from the width shown when a narrow window holds the sidebar below the kept one', () => {
    width.setSidebarWidth(500, true);
    const aside = document.getElementById('sidebar')!;
    aside.getBoundingClientRect = () => DOMRect.fromRect({ width: 360, height: 600 });
    pointer('pointerdown', 360);
    pointer('pointermove', 380);
    expect(shown()).toBe('380px');
  });

  it('keeps the width reached when the drag is cut short', () => {
    pointer('pointerdown', 220);
    pointer('pointermove', 260);
    edge().dispatchEvent(new Event('lostpointercapture'));
    expect(stored()).toBe('260');
  });

  it('gives back the usual width on a double click', () => {
    width.setSidebarWidth(480, true);
    edge().dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect([shown(), stored()]).toEqual(['220px', '220']);
  });

  it('moves in steps with Left and Right when focused, stopping at the limits', () => {
    const key = (k: string) =>
      edge().dispatchEvent(new KeyboardEvent('keydown', { key: k, cancelable: true }));
    key('ArrowRight');
    expect([shown(), stored()]).toEqual(['240px', '240']);
    for (let i = 0; i < 30; i++) key('ArrowLeft');
    expect(shown()).toBe('150px');
    expect(edge().getAttribute('role')).toBe('separator');
    expect(edge().tabIndex).toBe(0);
  });
});

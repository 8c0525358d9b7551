import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, settle, type HostCall } from './fake_host';
import { trackWindowListeners } from './window_listeners';

type ZoomModule = typeof import('../../../page/workspace/zoom');

let zoom: ZoomModule;
let calls: HostCall[];
let refuse: string | null;
let events: number[];
let untrack: () => void;

beforeEach(async () => {
  untrack = trackWindowListeners();
  vi.resetModules();
  localStorage.clear();
  document.body.innerHTML = '<div id="toast" hidden></div>';
  refuse = null;
  calls = installFakeHost((cmd) => {
    if (cmd === 'webview.set_zoom' && refuse !== null) throw new Error(refuse);
    return null;
  });
  zoom = await import('../../../page/workspace/zoom');
  events = [];
  window.addEventListener('zoom-changed', (e) => events.push((e as CustomEvent<number>).detail));
});

afterEach(() => untrack());

const zoomCalls = () => calls.filter((c) => c.cmd === 'webview.set_zoom').map((c) => c.args.factor);
const toast = () => document.getElementById('toast')!;

describe('zoomStep', () => {
  it.each([
    [1, 1, 1.1],
    [1.1, 1, 1.2],
    [1.04, 1, 1.1],
    [1.25, 1, 1.4],
    [1.25, -1, 1.2],
    [1.5, -1, 1.4],
    [0.5, -1, 0.5],
    [0.6, -1, 0.5],
    [3, 1, 3],
    [2.9, 1, 3],
    [0.7, 1, 0.8],
    [1.2, 1, 1.3],
  ] as const)('%d by %d is %d', (factor, direction, expected) => {
    expect(zoom.zoomStep(factor, direction)).toBe(expected);
  });
});

describe('applyZoom', () => {
  it('sets the web view, then stores and announces the clamped factor', async () => {
    await zoom.applyZoom(7);
    expect(zoomCalls()).toEqual([3]);
    expect(zoom.currentZoom()).toBe(3);
    expect(localStorage.getItem('quiltpad.zoom')).toBe('3');
    expect(events).toEqual([3]);
  });

  it('stores the shortest text of the factor', async () => {
    for (let i = 0; i < 3; i++) await zoom.zoomIn();
    expect(localStorage.getItem('quiltpad.zoom')).toBe('1.3');
    await zoom.zoomReset();
    expect(localStorage.getItem('quiltpad.zoom')).toBe('1');
  });

  it('reports a failure once per page load and keeps the previous zoom', async () => {
    await zoom.applyZoom(1.2);
    refuse = 'zoom refused';
    await zoom.applyZoom(1.5);
    expect(toast().textContent).toBe('zoom refused');
    expect(toast().hidden).toBe(false);
    expect(zoom.currentZoom()).toBe(1.2);
    expect(localStorage.getItem('quiltpad.zoom')).toBe('1.2');
    expect(events).toEqual([1.2]);

    toast().textContent = '';
    refuse = 'refused again';
    await zoom.zoomIn();
    expect(toast().textContent).toBe('');
    expect(zoom.currentZoom()).toBe(1.2);
  });

  it('five steps in from 1 give 1.5; out from 0.5 and in at 3 stay put', async () => {
    for (let i = 0; i < 5; i++) await zoom.zoomIn();
    expect(zoom.currentZoom()).toBe(1.5);
    await zoom.applyZoom(0.5);
    await zoom.zoomOut();
    expect(zoom.currentZoom()).toBe(0.5);
    await zoom.applyZoom(3);
    await zoom.zoomIn();
    expect(zoom.currentZoom()).toBe(3);
    await zoom.zoomReset();
    expect(zoom.currentZoom()).toBe(1);
  });
});

describe('initZoom', () => {
  it.each([
    [null, 1],
    ['', 1],
    ['abc', 1],
    ['7', 3],
    ['0.2', 0.5],
    ['1.25x', 1.25],
  ])('stored %j starts at %d', async (stored, expected) => {
    if (stored !== null) localStorage.setItem('quiltpad.zoom', stored);
    await zoom.initZoom();
    expect(zoomCalls()).toEqual([expected]);
    expect(zoom.currentZoom()).toBe(expected);
  });

  it('steps from a stored 1.25x to 1.4', async () => {
    localStorage.setItem('quiltpad.zoom', '1.25x');
    await zoom.initZoom();
    await zoom.zoomIn();
    expect(zoom.currentZoom()).toBe(1.4);
    expect(localStorage.getItem('quiltpad.zoom')).toBe('1.4');
  });

  it('turns Ctrl or Meta with the wheel into one step per event', async () => {
    await zoom.initZoom();
    const wheel = (init: WheelEventInit) => {
      const event = new WheelEvent('wheel', { cancelable: true, ...init });
      window.dispatchEvent(event);
      return event;
    };

    const up = wheel({ ctrlKey: true, deltaY: -500 });
    await settle();
    expect(up.defaultPrevented).toBe(true);
    expect(zoom.currentZoom()).toBe(1.1);

    wheel({ metaKey: true, deltaY: -1 });
    await settle();
    expect(zoom.currentZoom()).toBe(1.2);

    wheel({ ctrlKey: true, deltaY: 3 });
    await settle();
    expect(zoom.currentZoom()).toBe(1.1);

    wheel({ ctrlKey: true, deltaX: -4 });
    await settle();
    expect(zoom.currentZoom()).toBe(1);

    const plain = wheel({ deltaY: -100 });
    await settle();
    expect(plain.defaultPrevented).toBe(false);
    expect(zoom.currentZoom()).toBe(1);
  });

  it('reports a failure of the stored zoom and still installs the wheel handler', async () => {
    localStorage.setItem('quiltpad.zoom', '2');
    refuse = 'no zoom';
    await zoom.initZoom();
    expect(toast().textContent).toBe('no zoom');
    expect(zoom.currentZoom()).toBe(1);
    refuse = null;
    window.dispatchEvent(new WheelEvent('wheel', { ctrlKey: true, deltaY: -1, cancelable: true }));
    await settle();
    expect(zoom.currentZoom()).toBe(1.1);
  });
});

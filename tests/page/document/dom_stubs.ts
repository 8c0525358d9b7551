// jsdom lacks a few browser interfaces the editor kit touches while it builds
// its views; inert stand-ins are enough for tests that never lay anything out.

import { afterAll } from 'vitest';

class InertObserver {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
  takeRecords(): [] {
    return [];
  }
}

const g = globalThis as Record<string, unknown>;
g.IntersectionObserver ??= InertObserver;
g.ResizeObserver ??= InertObserver;

const emptyRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getClientRects ??= emptyRects;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();
Element.prototype.scrollIntoView ??= () => undefined;
document.elementFromPoint ??= () => null;

// The kit's tooltips update on a timer (up to 200 ms) after a change; the last
// of them runs before the file's document goes away, not after.
afterAll(() => new Promise((resolve) => setTimeout(resolve, 250)));

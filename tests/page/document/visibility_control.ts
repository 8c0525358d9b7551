// An IntersectionObserver the test drives by hand: nothing is in view until
// bringIntoView says so. Import it before anything that builds an editor.

type Callback = (entries: { target: Element; isIntersecting: boolean }[], observer: unknown) => void;

const observers: { callback: Callback; targets: Set<Element> }[] = [];

class ControlledObserver {
  private readonly entry: { callback: Callback; targets: Set<Element> };
  constructor(callback: Callback) {
    this.entry = { callback, targets: new Set() };
    observers.push(this.entry);
  }
  observe(target: Element): void {
    this.entry.targets.add(target);
  }
  unobserve(target: Element): void {
    this.entry.targets.delete(target);
  }
  disconnect(): void {
    this.entry.targets.clear();
  }
  takeRecords(): [] {
    return [];
  }
}

(globalThis as Record<string, unknown>).IntersectionObserver = ControlledObserver;

/** Tells every observer of the element that it has come into view. */
export function bringIntoView(target: Element): void {
  for (const { callback, targets } of observers) {
    if (targets.has(target)) callback([{ target, isIntersecting: true }], null);
  }
}

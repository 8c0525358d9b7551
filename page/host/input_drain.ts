// Waiting for the user's input to catch up before a decision. The web view
// hands key events to the page one at a time, each after the page finished
// the one before, while the window's close request, host events and mouse
// clicks travel on their own and can overtake keys still waiting in the host.
// On request the host puts a marker key at the end of that key queue; once
// the marker arrives here, every key typed before the request has reached the
// editor. The page reports every marker it sees: the host holds a mouse event
// that follows typed keys back until a marker behind them has arrived, so a
// click never moves the focus away before the letters typed ahead of it.

import { invoke } from '../host/bridge';

/** The markers are the keys U+F0000 + n with Ctrl, Alt and Shift held; no keyboard has them. */
const MARKER_FIRST = 0xf0000;
const MARKER_COUNT = 0xfffe;
/**
 * How long a drain waits for its marker before it goes on without it. Keys on
 * a document of several megabytes take a good part of a second each, so a
 * queue of them takes a while; the marker itself is never dropped while the
 * web process lives.
 */
const MARKER_TIMEOUT_MS = 30000;

interface Waiter {
  number: number;
  resolve: () => void;
}

let lastSeen: number | null = null;
let waiters: Waiter[] = [];
let installed = false;
/** Makes the editor take in a change it still holds back. */
let takeInPendingInput: () => void = () => undefined;

function markerNumber(event: KeyboardEvent): number | null {
  if (!event.ctrlKey || !event.altKey || !event.shiftKey) return null;
  const point = event.key.codePointAt(0);
  if (point === undefined || String.fromCodePoint(point) !== event.key) return null;
  const number = point - MARKER_FIRST;
  return number >= 0 && number < MARKER_COUNT ? number : null;
}

/** True when the marker `seen` came at or after `wanted` (numbers wrap around). */
function reached(seen: number, wanted: number): boolean {
  return (seen - wanted + MARKER_COUNT) % MARKER_COUNT < MARKER_COUNT / 2;
}

function onKey(event: KeyboardEvent): void {
  const number = markerNumber(event);
  if (number === null) return;
  // A marker is nobody's input: no handler, prompt or text field sees it.
  event.preventDefault();
  event.stopImmediatePropagation();
  if (event.type !== 'keydown') return;
  void invoke('input.marker_reached', { number }).catch(() => undefined);
  lastSeen = number;
  const due = waiters.filter((waiter) => reached(number, waiter.number));
  waiters = waiters.filter((waiter) => !due.includes(waiter));
  for (const waiter of due) waiter.resolve();
}

/**
 * Starts catching the host's markers. It must come before every other key
 * listener of the page, so that it is the first to see each key. Each drain
 * ends with `takeInPending`, which has the editor take in what it holds.
 */
export function installInputDrain(
  target: EventTarget = window,
  takeInPending: () => void = () => undefined,
): void {
  if (installed) return;
  installed = true;
  takeInPendingInput = takeInPending;
  for (const type of ['keydown', 'keypress', 'keyup'] as const) {
    target.addEventListener(type, onKey as EventListener, true);
  }
  void invoke('input.keep_order').catch(() => undefined);
}

function markerArrived(number: number): Promise<void> {
  if (lastSeen !== null && reached(lastSeen, number)) return Promise.resolve();
  return new Promise<void>((resolve) => {
    const waiter: Waiter = { number, resolve };
    waiters.push(waiter);
    setTimeout(() => {
      waiters = waiters.filter((w) => w !== waiter);
      resolve();
    }, MARKER_TIMEOUT_MS);
  });
}

/**
 * Resolves once every key the user pressed before the call has reached the
 * page and the editor has taken it in. Without a host queue to wait for (no
 * window yet, or no host) it resolves at once.
 */
export async function drainInput(): Promise<void> {
  let number: unknown;
  try {
    number = await invoke<number | null>('input.drain');
  } catch {
    return;
  }
  if (typeof number === 'number') await markerArrived(number);
  takeInPendingInput();
}

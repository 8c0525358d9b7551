// Keeps keys that the user typed before a prompt appeared from answering it.
// Keys reach the page late when it is busy (a big document takes a good part
// of a second per key), so a space or Enter meant for the text can arrive
// after the prompt took the focus. A fresh prompt ignores every key until the
// keys queued before it have gone by and it has been drawn (a prompt of
// buttons also until the user has had the time to see it); afterwards it only
// takes keys that were pressed while it was shown (a key held down before it
// repeats into it, and a key let go over it, are not its own). A key carries
// the moment it was pressed, so one that was pressed before the prompt could
// be seen but reaches the page only after the wait (a loaded machine can hold
// keys back for longer) is still not its own.

import { drainInput } from '../host/input_drain';

/** How long to wait for the prompt's first frame when the window draws none (hidden, minimised). */
const FRAME_WAIT_MS = 100;
/**
 * Keys within this time of the prompt's first frame were typed before the
 * user could have read it: nobody answers a question faster than they see it.
 */
export const SEEING_TIME_MS = 300;
/**
 * A key's moment of pressing is believed only when it lies this far back at
 * most: one further back comes from a clock the page does not share.
 */
const TRUSTED_AGE_MS = 10000;

/** True when the key was pressed before `moment` (page time), as far as its own time stamp tells. */
function pressedBefore(event: Event, moment: number): boolean {
  const age = performance.now() - event.timeStamp;
  return age >= 0 && age <= TRUSTED_AGE_MS && event.timeStamp < moment;
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, FRAME_WAIT_MS);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}

export interface KeyHold {
  /** Resolves once the prompt takes keys. */
  readonly open: Promise<void>;
  /** Ends the hold; called when the prompt finishes. */
  release(): void;
}

export interface HoldOptions {
  /** Also hold keys for the time it takes to see the prompt. */
  seeingTime?: boolean;
  target?: EventTarget;
}

/** Starts holding keys back for a prompt that has just been shown. */
export function holdEarlyKeys(options: HoldOptions = {}): KeyHold {
  const target = options.target ?? window;
  let taking = false;
  let released = false;
  /** Keys whose press the prompt took; only they may repeat, type or be let go. */
  const pressed = new Set<string>();
  let lastPressTaken = false;
  /** Keys pressed before this moment (page time) are not the prompt's own. */
  let ownFrom = Infinity;

  const swallow = (event: Event): void => {
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  const onKey = (event: KeyboardEvent): void => {
    const id = event.code || event.key;
    switch (event.type) {
      case 'keydown':
        lastPressTaken = taking && (!event.repeat || pressed.has(id)) && !pressedBefore(event, ownFrom);
        if (!lastPressTaken) return swallow(event);
        pressed.add(id);
        return;
      case 'keypress':
        if (!lastPressTaken) swallow(event);
        return;
      case 'keyup':
        if (!pressed.delete(id)) swallow(event);
        return;
    }
  };
  const types = ['keydown', 'keypress', 'keyup'] as const;
  for (const type of types) target.addEventListener(type, onKey as EventListener, true);

  const open = (async () => {
    await drainInput();
    await nextFrame();
    ownFrom = performance.now() + (options.seeingTime ? SEEING_TIME_MS : 0);
    if (options.seeingTime) await new Promise((resolve) => setTimeout(resolve, SEEING_TIME_MS));
    if (!released) taking = true;
  })();

  return {
    open,
    release() {
      released = true;
      for (const type of types) target.removeEventListener(type, onKey as EventListener, true);
    },
  };
}

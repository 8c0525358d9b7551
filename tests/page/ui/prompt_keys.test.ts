import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const drain = vi.hoisted(() => ({ arrive: () => undefined as void }));
vi.mock('../../../page/host/input_drain', () => ({
  drainInput: () => new Promise<void>((resolve) => (drain.arrive = resolve)),
}));

import { SEEING_TIME_MS, holdEarlyKeys, type KeyHold } from '../../../page/ui/prompt_keys';

let hold: KeyHold;
let button: HTMLButtonElement;
let seen: string[];

function press(
  type: 'keydown' | 'keypress' | 'keyup',
  code: string,
  repeat = false,
  pressedAgoMs?: number,
): boolean {
  const event = new KeyboardEvent(type, { code, key: code, repeat, bubbles: true, cancelable: true });
  // A key from the window system carries the moment it was pressed.
  if (pressedAgoMs !== undefined) {
    Object.defineProperty(event, 'timeStamp', { value: performance.now() - pressedAgoMs });
  }
  return button.dispatchEvent(event);
}

/** The keys typed before the prompt have gone by and it has been drawn. */
async function open(): Promise<void> {
  drain.arrive();
  await hold.open;
}

beforeEach(() => {
  button = document.createElement('button');
  document.body.append(button);
  seen = [];
  for (const type of ['keydown', 'keypress', 'keyup']) {
    button.addEventListener(type, (event) => seen.push(`${type} ${(event as KeyboardEvent).code}`));
  }
  hold = holdEarlyKeys();
});

afterEach(() => {
  hold.release();
  document.body.replaceChildren();
});

describe('a freshly shown prompt', () => {
  it('takes no key, and prevents what it would do, until the earlier keys have gone by', async () => {
    expect(press('keydown', 'Space')).toBe(false);
    expect(press('keypress', 'Space')).toBe(false);
    expect(press('keyup', 'Space')).toBe(false);
    expect(press('keydown', 'Enter')).toBe(false);
    expect(seen).toEqual([]);

    await open();
    press('keydown', 'Enter');
    press('keypress', 'Enter');
    press('keyup', 'Enter');
    expect(seen).toEqual(['keydown Enter', 'keypress Enter', 'keyup Enter']);
  });

  it.each([
    ['a key held down before it repeats into it', ['keydown Space'], [['keydown', 'Space', true]], []],
    ['a key pressed before it is let go over it', ['keydown Enter'], [['keyup', 'Enter']], []],
    [
      'a key pressed while it is shown repeats and is let go',
      [],
      [
        ['keydown', 'Space'],
        ['keydown', 'Space', true],
        ['keyup', 'Space'],
      ],
      ['keydown Space', 'keydown Space', 'keyup Space'],
    ],
  ] as const)('ignores or takes %s', async (_what, before, after, expected) => {
    for (const key of before) press(...(key.split(' ') as ['keydown', string]));
    await open();
    for (const [type, code, repeat] of after as ReadonlyArray<readonly [string, string, boolean?]>) {
      press(type as 'keydown', code, repeat ?? false);
    }
    expect(seen).toEqual(expected);
  });

  it('of buttons also holds keys for the time it takes to see it', async () => {
    hold.release();
    hold = holdEarlyKeys({ seeingTime: true });
    drain.arrive();
    await new Promise((resolve) => setTimeout(resolve, SEEING_TIME_MS / 2));
    press('keydown', 'Space');
    expect(seen).toEqual([]);
    await hold.open;
    press('keydown', 'Enter');
    expect(seen).toEqual(['keydown Enter']);
  });

  it.each([
    ['pressed before it was drawn', 'Space', SEEING_TIME_MS + 200, false],
    ['pressed while it could not yet be seen', 'Enter', SEEING_TIME_MS / 3, false],
    ['pressed once it could be seen', 'Enter', 0, true],
    ['stamped by a clock far from the page', 'Enter', 60_000, true],
    ['stamped in the future', 'Enter', -60_000, true],
  ] as const)(
    'of buttons judges a key that arrives after the wait but was %s by its moment',
    async (_what, code, pressedAgoMs, taken) => {
      hold.release();
      hold = holdEarlyKeys({ seeingTime: true });
      await open();
      expect(press('keydown', code, false, pressedAgoMs)).toBe(taken);
      press('keypress', code, false, pressedAgoMs);
      press('keyup', code, false, pressedAgoMs);
      expect(seen).toEqual(taken ? ['keydown', 'keypress', 'keyup'].map((t) => `${t} ${code}`) : []);
    },
  );

  it('lets every key through once released', () => {
    hold.release();
    expect(press('keydown', 'Space')).toBe(true);
    expect(seen).toEqual(['keydown Space']);
  });
});

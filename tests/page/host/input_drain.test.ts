import { beforeEach, describe, expect, it, vi } from 'vitest';

const host = vi.hoisted(() => ({
  next: 0,
  /** The marker number the host answers with; null when it has no window, 'fails' without the service. */
  answer: undefined as undefined | null | 'fails',
  flushes: 0,
}));

vi.mock('../../../page/host/bridge', () => ({
  invoke: vi.fn(async (name: string) => {
    if (name !== 'input.drain' || host.answer === 'fails') throw `Command ${name} not found`;
    if (host.answer === null) return null;
    const number = host.next;
    host.next = (host.next + 1) % 0xfffe;
    return number;
  }),
}));

type Drain = typeof import('../../../page/host/input_drain');
let drain: Drain;
let later: string[];
/** Where the page's keys arrive; the drain listens on its parent as it does on the window. */
let field: HTMLElement;

function marker(
  number: number,
  type = 'keydown',
  modifiers = { ctrlKey: true, altKey: true, shiftKey: true },
) {
  return new KeyboardEvent(type, {
    key: String.fromCodePoint(0xf0000 + number),
    ...modifiers,
    bubbles: true,
    cancelable: true,
  });
}

/** Resolves to 'done' once the drain has finished, else 'waiting'. */
async function settled(done: Promise<void>): Promise<'done' | 'waiting'> {
  return Promise.race([
    done.then(() => 'done' as const),
    new Promise<'waiting'>((resolve) => setTimeout(() => resolve('waiting'), 0)),
  ]);
}

beforeEach(async () => {
  vi.resetModules();
  Object.assign(host, { next: 0, answer: undefined, flushes: 0 });
  drain = await import('../../../page/host/input_drain');
  const page = document.createElement('div');
  field = document.createElement('p');
  page.append(field);
  document.body.replaceChildren(page);
  drain.installInputDrain(page, () => host.flushes++);
  later = [];
  field.addEventListener('keydown', (e) => later.push(e.key));
});

describe('drainInput', () => {
  it('waits for its own marker, then lets the editor take in what it holds', async () => {
    const done = drain.drainInput();
    expect(await settled(done)).toBe('waiting');
    field.dispatchEvent(marker(0));
    expect(await settled(done)).toBe('done');
    expect(host.flushes).toBe(1);
  });

  it('finishes when its marker came before the host answered', async () => {
    field.dispatchEvent(marker(0));
    expect(await settled(drain.drainInput())).toBe('done');
  });

  it('finishes several drains in order, a later marker finishing the earlier ones too', async () => {
    const first = drain.drainInput();
    const second = drain.drainInput();
    const third = drain.drainInput();
    await settled(first);
    field.dispatchEvent(marker(1));
    expect([await settled(first), await settled(second), await settled(third)]).toEqual([
      'done',
      'done',
      'waiting',
    ]);
    field.dispatchEvent(marker(2));
    expect(await settled(third)).toBe('done');
  });

  it('counts across the end of the numbers', async () => {
    host.next = 0xfffd;
    const last = drain.drainInput();
    const wrapped = drain.drainInput();
    await settled(last);
    field.dispatchEvent(marker(0xfffd));
    expect(await settled(wrapped)).toBe('waiting');
    field.dispatchEvent(marker(0));
    expect(await settled(wrapped)).toBe('done');
  });

  it.each([
    ['has no window yet', null],
    ['has no such service', 'fails'],
  ] as const)('finishes at once when the host %s', async (_what, answer) => {
    host.answer = answer;
    expect(await settled(drain.drainInput())).toBe('done');
  });
});

describe('markers', () => {
  it.each(['keydown', 'keypress', 'keyup'])("are nobody else's %s", (type) => {
    const event = marker(5, type);
    field.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(later).toEqual([]);
  });

  it.each([
    [
      'the same key without its modifiers',
      marker(0, 'keydown', { ctrlKey: false, altKey: true, shiftKey: true }),
    ],
    [
      'a key outside the markers',
      new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, altKey: true, shiftKey: true }),
    ],
    [
      'a named key',
      new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, altKey: true, shiftKey: true }),
    ],
  ])('leave alone %s', async (_what, event) => {
    const done = drain.drainInput();
    field.dispatchEvent(event);
    expect(later).toHaveLength(1);
    expect(await settled(done)).toBe('waiting');
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dialog } from '../../../page/host/bridge';
import { installFakeHost, type HostCall } from '../workspace/fake_host';

// Frames are run by the test: each call of `frame()` runs the callbacks asked for before it.
let pending: FrameRequestCallback[] = [];
function frame(): void {
  const due = pending;
  pending = [];
  for (const callback of due) callback(performance.now());
}

let calls: HostCall[];

beforeEach(() => {
  vi.useFakeTimers();
  pending = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => pending.push(callback));
  calls = installFakeHost(() => '/picked.md');
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('native dialogs wait for the page to be drawn', () => {
  it.each([
    ['open', () => dialog.open({ title: 'Open' }), 'dialog.open'],
    ['save', () => dialog.save({ defaultPath: '/a.md' }), 'dialog.save'],
    ['message', () => dialog.message('Hello'), 'dialog.message'],
  ])('%s is asked for once the frame after the next one starts', async (_name, ask, cmd) => {
    const answer = ask();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([]);
    frame(); // draws the page as it is now
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([]);
    frame(); // starts only once that one was painted
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.map((c) => c.cmd)).toEqual([cmd]);
    await expect(answer).resolves.toBe('/picked.md');
  });

  it('a page that draws no frames (a hidden window) still gets its dialog, after a short wait', async () => {
    const answer = dialog.save({});
    await vi.advanceTimersByTimeAsync(50);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    expect(calls.map((c) => c.cmd)).toEqual(['dialog.save']);
    await expect(answer).resolves.toBe('/picked.md');
    // Frames that come later do not ask again.
    frame();
    frame();
    await vi.advanceTimersByTimeAsync(200);
    expect(calls).toHaveLength(1);
  });
});

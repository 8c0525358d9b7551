import { afterEach, describe, expect, it } from 'vitest';

import { HostFailure, invoke, invokeWithKind } from '../../../page/host/bridge';

/** A channel whose every call fails with `reason`, as WebKit hands the page a reply's error. */
function failingHost(reason: unknown): void {
  window.webkit = {
    messageHandlers: {
      quiltpad: {
        postMessage: () => Promise.reject(reason),
      },
    },
  };
}

function hostError(message: string, kind: string): Error {
  return new Error(JSON.stringify({ message, kind }));
}

afterEach(() => {
  delete window.webkit;
});

describe('a failed call', () => {
  const missing = 'Cannot read /n/a.md: No such file or directory (os error 2)';
  const cases: [string, unknown, string, string][] = [
    ['a host failure of a known kind', hostError(missing, 'not_found'), missing, 'not_found'],
    [
      'one whose message holds quotes, braces and a new line',
      hostError('Cannot save /n/{"x"}\n.md: No space left on device (os error 28)', 'no_space'),
      'Cannot save /n/{"x"}\n.md: No space left on device (os error 28)',
      'no_space',
    ],
    [
      'a kind this page does not know',
      hostError('Cannot move /n/a: odd', 'haunted'),
      'Cannot move /n/a: odd',
      'other',
    ],
    ['an error that is not the host text', new Error('Refused'), 'Refused', 'other'],
    ['JSON text that is not a failure', new Error('["Refused"]'), '["Refused"]', 'other'],
    ['a thrown text', 'Command x not found', 'Command x not found', 'other'],
  ];

  it.each(cases)('%s rejects invoke with the message alone', async (_what, reason, message) => {
    failingHost(reason);
    await expect(invoke('read_file_meta', { path: '/n/a.md' })).rejects.toBe(message);
  });

  it.each(cases)(
    '%s rejects invokeWithKind with the message and its kind',
    async (_what, reason, message, kind) => {
      failingHost(reason);
      const failure: unknown = await invokeWithKind('read_file_meta', { path: '/n/a.md' }).catch(
        (e: unknown) => e,
      );
      expect(failure).toBeInstanceOf(HostFailure);
      expect({ ...(failure as HostFailure) }).toEqual({ message, kind });
    },
  );

  it('without a host at all is the plain text, of no particular kind', async () => {
    await expect(invoke('get_startup_file')).rejects.toBe('The host bridge is not available');
    await expect(invokeWithKind('get_startup_file')).rejects.toEqual(
      new HostFailure('The host bridge is not available', 'other'),
    );
  });
});

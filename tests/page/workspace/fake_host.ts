// A stand-in for the host's message channel: records every call the page makes
// through the bridge and answers it with the test's function.

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type HostAnswer = (cmd: string, args: Record<string, unknown>) => unknown;

export function installFakeHost(answer: HostAnswer = () => null): HostCall[] {
  const calls: HostCall[] = [];
  window.webkit = {
    messageHandlers: {
      quiltpad: {
        postMessage: async (message: unknown) => {
          // The page sends the arguments as JSON text.
          const sent = message as { cmd: string; json: string };
          const call: HostCall = { cmd: sent.cmd, args: JSON.parse(sent.json) as Record<string, unknown> };
          calls.push(call);
          // The real host answers with JSON text.
          const value = await answer(call.cmd, call.args);
          return JSON.stringify(value ?? null);
        },
      },
    },
  };
  return calls;
}

/** Lets pending promise callbacks and zero-delay timers run. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

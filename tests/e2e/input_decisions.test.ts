// Typing and then closing the window, opening another note from the tree, or
// quitting, at every delay from 0 to 3 s: the program decides only once every
// typed key has reached the document, so the prompt shows the whole text and
// "Save" writes it. Real key presses and clicks through X under a window
// manager; on a big note the keys are still on their way when the user acts.

import { afterAll, beforeAll, describe, it } from 'vitest';

import { TestEnv } from './support/harness';
import { DecisionRounds, decisionFolder, type Decision } from './support/decisions';
import { noteOfSize, startWindowManager } from './support/typing';

/** Delays between the last key sent and the decision, 0 to 3 s. */
const SWEEP = [0, 5, 15, 30, 50, 80, 120, 180, 250, 350, 500, 700, 1000, 1400, 1900, 2400, 3000];
const DECISIONS: Decision[] = ['close', 'switch', 'quit'];

interface Size {
  name: string;
  bytes: number;
  letters: number;
  /** Delays of the sweep each decision is tried with (every n-th, from an offset). */
  delays: number[];
  decideMs: number;
  readyMs: number;
}

const every = (step: number, from = 0) => SWEEP.filter((_, i) => i % step === from);

const SIZES: Size[] = [
  // The sweep three times over per decision: 51 rounds each.
  {
    name: '2 KB',
    bytes: 2_000,
    letters: 10,
    delays: [...SWEEP, ...SWEEP, ...SWEEP],
    decideMs: 20_000,
    readyMs: 30_000,
  },
  { name: '1 MB', bytes: 1_000_000, letters: 10, delays: every(2), decideMs: 120_000, readyMs: 120_000 },
  { name: '5 MB', bytes: 5_000_000, letters: 2, delays: every(8, 3), decideMs: 300_000, readyMs: 300_000 },
];

describe.each(SIZES)('typing then deciding on a $name note', (size) => {
  let env: TestEnv;
  let rounds: DecisionRounds;

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
    const { main, other } = await decisionFolder(env, noteOfSize(size.bytes, 'Main'));
    rounds = new DecisionRounds({
      env,
      main,
      other,
      letters: size.letters,
      decideMs: size.decideMs,
      readyMs: size.readyMs,
    });
  }, size.readyMs);

  afterAll(async () => {
    console.log(rounds?.summary(size.name));
    await env?.dispose();
  });

  it.each(DECISIONS)(
    'never loses a key when the user decides to %s',
    async (decision) => {
      for (const [i, delay] of size.delays.entries()) {
        // Every fourth prompt is answered "Save", the others "Cancel".
        await rounds.run(decision, delay, i % 4 === 3);
      }
    },
    size.delays.length * (size.decideMs + size.readyMs),
  );
});

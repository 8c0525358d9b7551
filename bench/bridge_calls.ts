// Answer times of calls from the page in the real program (run through
// bench/bridge-calls): a journal_write of a 5 MB document, and the small
// path.dirname calls the page makes every 10 ms while it is on its way, with
// the arguments sent in each form the host reads: as an object, which the
// host turns into JSON text and parses on the window's thread, and as JSON
// text in a plain string, which the host parses on the worker.

import { TestEnv } from '../tests/e2e/support/harness';
import { median } from './stats';

const SIZE = 5 << 20;
const ROUNDS = 7;

interface Round {
  journal: number;
  smallMedian: number;
  smallMax: number;
}

export async function main(): Promise<void> {
  const env = await TestEnv.create();
  try {
    const app = await env.launch();
    for (const form of ['object', 'text'] as const) {
      const rounds: Round[] = [];
      for (let i = 0; i < ROUNDS; i++) {
        rounds.push(
          await app.session.executeAsync<Round>(
            `const [form, size, round, done] = arguments;
             const channel = window.webkit.messageHandlers.quiltpad;
             const send = (cmd, args) =>
               channel.postMessage(form === 'object' ? { cmd, args } : { cmd, json: JSON.stringify(args) });
             const line = 'A line of a note, with "quotes", a tab\\t and some words in it, é ' + round + '.\\n';
             const content = line.repeat(Math.ceil(size / line.length)).slice(0, size);
             const small = [];
             let busy = true;
             const started = performance.now();
             const journal = send('journal_write', { id: 'bench-' + form, path: null, content }).then(() => {
               busy = false;
               return performance.now() - started;
             });
             const tick = async () => {
               while (busy) {
                 const at = performance.now();
                 await send('path.dirname', { path: '/home/u/notes/a.md' });
                 small.push(performance.now() - at);
                 await new Promise((r) => setTimeout(r, 10));
               }
             };
             Promise.all([journal, tick()]).then(([took]) => {
               small.sort((a, b) => a - b);
               send('journal_remove', { id: 'bench-' + form }).then(() =>
                 done({ journal: took, smallMedian: small[small.length >> 1] ?? 0, smallMax: small[small.length - 1] ?? 0 }));
             });`,
            [form, SIZE, i],
          ),
        );
      }
      const fmt = (v: number) => v.toFixed(1).padStart(9);
      console.log(
        `${form.padEnd(7)} journal_write 5 MB answered ${fmt(median(rounds.map((r) => r.journal)))} ms;` +
          ` path.dirname meanwhile: median ${fmt(median(rounds.map((r) => r.smallMedian)))} ms,` +
          ` worst ${fmt(Math.max(...rounds.map((r) => r.smallMax)))} ms   (medians of ${ROUNDS} rounds)`,
      );
    }
  } finally {
    await env.dispose();
  }
}

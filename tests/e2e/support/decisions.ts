// Rounds of "type, wait, then close, switch or quit" against a running
// program, with real X key presses and clicks. Every round checks that the
// program decided with every typed key in the document: the unsaved-changes
// prompt shows the whole text, "Save" writes it, and a document that was
// clean by then (its autosave done) has it on disk.

import { promises as fs } from 'node:fs';
import path from 'node:path';

import { expect } from 'vitest';

import { type App, type TestEnv, sleep, waitFor } from './harness';
import {
  answerPrompt,
  caretInFirstParagraph,
  centreOf,
  clickAt,
  firstParagraph,
  roundToken,
  shownPrompt,
} from './typing';

export type Decision = 'close' | 'switch' | 'quit';

export interface DecisionWorld {
  env: TestEnv;
  /** The note typed into, and the small one the tree opens instead. */
  main: string;
  other: string;
  /** Letters typed per round. */
  letters: number;
  /** How long the program may take to decide (keys on a big note are slow). */
  decideMs: number;
  /** How long the program may take to start with the note. */
  readyMs: number;
}

/** The first paragraph of a note's file. */
async function firstParagraphOnDisk(file: string): Promise<string> {
  return (await fs.readFile(file, 'utf8')).split('\n')[2];
}

export class DecisionRounds {
  private app: App | null = null;
  /** What the first paragraph holds: its text and every token typed since. */
  private expected = '';
  private round = 0;
  readonly outcomes = new Map<string, number>();

  constructor(private readonly world: DecisionWorld) {}

  private async launch(): Promise<App> {
    const { env, main, readyMs } = this.world;
    const app = await env.launch({ args: [main], readyTimeoutMs: readyMs });
    await waitFor('the note', async () => (await app.documentState()).currentPath === main, readyMs);
    this.expected = await firstParagraphOnDisk(main);
    this.app = app;
    return app;
  }

  private async running(): Promise<App> {
    return this.app ?? (await this.launch());
  }

  private count(key: string): void {
    this.outcomes.set(key, (this.outcomes.get(key) ?? 0) + 1);
  }

  /** One round; "Save" answers the prompt when `save` is set, else "Cancel". */
  async run(decision: Decision, delayMs: number, save: boolean): Promise<void> {
    const app = await this.running();
    const { main, other, decideMs } = this.world;
    const token = roundToken(this.round++, this.world.letters);
    // The recent list above the tree grows, so the row is looked up again.
    const otherRow = decision === 'switch' ? await centreOf(app, '#sidebar-tree .tree-file', other) : null;
    await caretInFirstParagraph(app);
    await app.typeText(token);
    this.expected += token;
    await sleep(delayMs);
    if (decision === 'close') await app.requestClose();
    else if (decision === 'switch') await clickAt(app, otherRow!);
    else await app.keys('ctrl+q');

    const outcome = await waitFor(
      `the program to decide on ${decision} after ${delayMs} ms`,
      async () => {
        if ((await app.exitStatus()) !== undefined) return 'ended';
        const prompt = await shownPrompt(app).catch(() => null);
        if (prompt) return prompt;
        if (decision === 'switch' && (await app.documentState()).currentPath === other) return 'switched';
        return undefined;
      },
      decideMs,
      100,
    );

    if (typeof outcome !== 'string') {
      this.count(`${decision}: asked`);
      expect(outcome.message).toBe('You have unsaved changes.');
      // Every key typed before the decision is in the document it asks about.
      expect(await firstParagraph(app)).toBe(this.expected);
      if (!save) {
        await answerPrompt(app, 'Cancel');
        await waitFor('the prompt to go', async () => (await shownPrompt(app)) === null);
        return;
      }
      await answerPrompt(app, 'Save');
    } else {
      // The document was clean by then: its autosave has written every key.
      this.count(`${decision}: ${outcome}`);
    }

    if (decision === 'switch') {
      await waitFor(
        'the other note',
        async () => (await app.documentState()).currentPath === other,
        decideMs,
      ).catch(async (error: Error) => {
        const seen = {
          state: await app.documentState(),
          prompt: await shownPrompt(app),
          toast: await app.toast(),
        };
        throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
      });
      expect(await firstParagraphOnDisk(main)).toBe(this.expected);
      await app.openThroughEvent(main, this.world.readyMs);
      return;
    }
    expect(await app.waitForExit(decideMs)).toBe(0);
    app.driver?.kill();
    this.app = null;
    expect(await firstParagraphOnDisk(main)).toBe(this.expected);
  }

  /** A line for the test log: how each round ended. */
  summary(label: string): string {
    return `${label}: ${[...this.outcomes].map(([k, v]) => `${k} ${v}`).join(', ')}`;
  }
}

/** A folder with the note to type into (of the given text) and a small other note. */
export async function decisionFolder(env: TestEnv, text: string): Promise<{ main: string; other: string }> {
  const main = await env.file('notes/main.md', text);
  const other = await env.file('notes/other.md', '# Other\n\nanother note\n');
  return { main, other: path.resolve(other) };
}

// Printing to a file through the real print dialog, driven by X key presses:
// "Print to File" offers the document's own name with ".pdf", in the
// document's folder (an untitled document: "Untitled" in the sidebar's
// folder), so accepting the dialog as it comes writes the PDF there.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';

import { TestEnv, sleep, waitFor } from './support/harness';
import { DirectProgram } from './support/direct_program';

const execFileP = promisify(execFile);

async function pdfText(file: string): Promise<string | undefined> {
  try {
    if ((await fs.stat(file)).size === 0) return undefined;
    return (await execFileP('pdftotext', [file, '-'])).stdout;
  } catch {
    return undefined;
  }
}

/** The PDF files anywhere under the env's folder. */
async function pdfsUnder(root: string): Promise<string[]> {
  const found: string[] = [];
  for (const entry of await fs.readdir(root, { recursive: true })) {
    if (entry.endsWith('.pdf')) found.push(path.join(root, entry));
  }
  return found.sort();
}

describe('printing to a file', () => {
  let env: TestEnv | undefined;

  afterEach(async () => {
    await env?.dispose();
    env = undefined;
  });

  it.each([
    [
      'a note',
      'notes/report.md',
      '# Quarterly Report\n\nNumbers.\n',
      null,
      'notes/report.pdf',
      'Quarterly Report',
    ],
    [
      'a note with dots in its name',
      'notes/v1.2 plan.md',
      '# Plan\n\nSteps.\n',
      null,
      'notes/v1.2 plan.pdf',
      'Steps',
    ],
    [
      'an untitled document',
      'notes/report.md',
      '# Report\n',
      'Fresh words',
      'notes/Untitled.pdf',
      'Fresh words',
    ],
  ])('of %s offers its name and folder', async (_what, note, text, typedIntoNew, expected, printed) => {
    env = await TestEnv.create();
    const program = new DirectProgram(env);
    await program.start(await env.file(note, text));
    if (typedIntoNew !== null) {
      await program.x('key', 'ctrl+n');
      await waitFor('the untitled document', async () =>
        (await program.x('getwindowname', program.window)).stdout.trim().startsWith('Untitled'),
      );
      await sleep(300);
      await program.x('type', '--delay', '20', typedIntoNew);
      await sleep(500);
    }

    await program.x('key', 'ctrl+p');
    const dialog = await program.dialog('the print dialog');
    await program.x('windowfocus', '--sync', dialog);
    await sleep(500); // the printer list takes the focus once it is drawn
    // The one printer here, "Print to File", chosen and printed to as the dialog offers it.
    await program.x('key', 'Down');
    await sleep(300);
    await program.x('key', 'Return');

    const target = path.join(env.work, expected);
    const content = await waitFor(`the PDF at ${target}`, () => pdfText(target), 20000);
    expect(content).toContain(printed);
    expect(await pdfsUnder(env.root)).toEqual([target]);
  });
});

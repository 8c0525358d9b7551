// Answering the program's native dialogs through X, as a user would.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { type App, START_TIMEOUT_MS, sleep, waitFor } from './harness';

const execFileP = promisify(execFile);

/** Types a full path into the program's save dialog and accepts it. */
export async function answerSaveDialog(app: App, file: string): Promise<void> {
  const main = await app.windowId();
  const dialog = await waitFor(
    'the save dialog',
    async () => {
      const others = (await app.visibleWindows()).filter((w) => w !== main);
      return others.length ? others[0] : undefined;
    },
    START_TIMEOUT_MS,
  );
  const x = (...args: string[]) => execFileP('xdotool', args, { env: app.env.vars() });
  await waitFor('the dialog to take the focus', async () => {
    await x('windowfocus', '--sync', dialog);
    return (await x('getwindowfocus')).stdout.trim() === dialog;
  });
  await sleep(300); // the chooser focuses its name field once it is drawn
  // The field holds a suggested name: replace all of it.
  await x('key', '--clearmodifiers', 'ctrl+a');
  await x('type', '--delay', '10', file);
  await sleep(500); // let the field's completion settle, or it takes the Return
  await x('key', 'Return');
  await waitFor('the dialog to close', async () => !(await app.visibleWindows()).includes(dialog));
}

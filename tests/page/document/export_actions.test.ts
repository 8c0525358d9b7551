// The export commands fetch the exporters the first time one runs: the
// command waits for them and then runs, a failed fetch is shown in the toast
// and the next command fetches again; once they are in, a command runs at once.

import { beforeEach, expect, it, vi } from 'vitest';

let fetches = 0;
let fetchFails = false;
const printDocument = vi.fn(async () => undefined);
const exportWithPandoc = vi.fn(async (_doc: unknown, _format: string) => undefined);
/** The document exported. */
const shown = { path: null, editor: { fullMarkdown: () => '' } };

/** The commands as a fresh page has them: nothing fetched yet. */
async function freshActions(): Promise<typeof import('../../../page/document/export_actions')> {
  vi.resetModules();
  vi.doMock('../../../page/document/export', () => {
    fetches += 1;
    if (fetchFails) throw new Error('Not found');
    return { printDocument, exportWithPandoc, exportHtml: vi.fn(async () => undefined) };
  });
  return import('../../../page/document/export_actions');
}

beforeEach(() => {
  vi.clearAllMocks();
  fetches = 0;
  fetchFails = false;
  document.body.innerHTML = '<div id="toast" hidden></div>';
});

it('fetches the exporters once, on the first command, and runs every command', async () => {
  const { printDocument: print, exportWithPandoc: pandoc } = await freshActions();
  expect(fetches).toBe(0);
  await print(shown);
  await pandoc(shown, 'odt');
  expect(fetches).toBe(1);
  expect(printDocument).toHaveBeenCalledTimes(1);
  expect(exportWithPandoc).toHaveBeenCalledWith(shown, 'odt');
});

it('runs a command within the call once the exporters are in', async () => {
  const { loadExporters, printDocument: print } = await freshActions();
  await loadExporters();
  void print(shown);
  expect(printDocument).toHaveBeenCalledTimes(1);
});

it('shows a failed fetch in the toast and fetches again on the next command', async () => {
  fetchFails = true;
  const { printDocument: print } = await freshActions();
  await print(shown);
  const toast = document.getElementById('toast')!;
  expect(toast.hidden).toBe(false);
  expect(toast.textContent).not.toBe('');
  expect(printDocument).not.toHaveBeenCalled();

  fetchFails = false;
  await print(shown);
  expect(fetches).toBe(2);
  expect(printDocument).toHaveBeenCalledTimes(1);
});

// The find panel and the folder search as the started page wires them: keys,
// the panel's controls and the host, with the real modules throughout.

import { afterAll, expect, it } from 'vitest';
import { installFakeHost, type HostCall } from './fake_host';
import {
  byId,
  click,
  counter,
  mountPage,
  pressInQuery,
  query,
  sleep,
  typeQuery,
} from '../document/find_fixture';
import { workspace } from '../../../page/workspace/workspace';
import { startPage } from '../../../page/start';

const files: Record<string, string> = {
  '/n/start.md': 'plan one\n\nplan two\n',
  '/n/sub/a.md': 'a\n\nthe plan of a\n',
};

// The editor's own timers must not outlive the test document.
afterAll(async () => {
  workspace.active.view?.destroy();
  await sleep(100);
});

function press(code: string, modifiers: KeyboardEventInit = {}): void {
  document.dispatchEvent(
    new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true, ...modifiers }),
  );
}

it('finds, replaces all and opens a hit of the folder search', async () => {
  mountPage();
  const calls: HostCall[] = installFakeHost((cmd, args) => {
    if (cmd === 'get_startup_file') return '/n/start.md';
    if (cmd === 'read_file_meta') return { content: files[String(args.path)], modified: 0 };
    if (cmd === 'path.dirname') return String(args.path).replace(/\/[^/]*$/, '');
    if (cmd === 'list_dir') return [];
    if (cmd === 'search_dir')
      return { hits: [{ path: '/n/sub/a.md', line_no: 3, line: 'the plan of a' }], truncated: false };
    return null;
  });
  await startPage();
  expect(workspace.active.editor.markdown()).toBe(files['/n/start.md']);

  press('KeyF', { ctrlKey: true });
  expect(byId('find-panel').dataset.mode).toBe('find');
  typeQuery('PLAN');
  await sleep(170);
  expect(counter()).toBe('1/2');
  pressInQuery('Enter');
  expect(counter()).toBe('2/2');

  press('KeyF', { ctrlKey: true, shiftKey: true });
  expect(byId('find-panel').dataset.mode).toBe('folder');
  pressInQuery('Enter');
  await sleep(20);
  expect(calls.find((c) => c.cmd === 'search_dir')?.args).toEqual({
    root: '/n',
    query: 'PLAN',
    caseSensitive: false,
  });
  expect(byId('folder-results-title').textContent).toBe('/n: совпадений «PLAN» — 1');
  const hit = byId('folder-results-body').querySelector<HTMLElement>('.folder-hit')!;
  expect(hit.textContent).toBe('a.md:3 the plan of a');
  hit.click();
  await sleep(20);
  expect(workspace.active.path).toBe('/n/sub/a.md');
  expect(byId('find-panel').hidden).toBe(true); // a new document resets the find panel
  expect(byId('folder-results').hidden).toBe(false); // and leaves the results

  press('KeyH', { ctrlKey: true });
  expect(document.activeElement).toBe(query());
  expect(counter()).toBe('1/1');
  byId<HTMLInputElement>('find-replacement').value = 'goal';
  click('find-replace-all');
  expect(workspace.active.editor.markdown()).toBe('a\n\nthe goal of a\n');

  // The find panel, reopened last, is the top layer; closing it closes the results too.
  press('Escape');
  expect(byId('find-panel').hidden).toBe(true);
  expect(byId('folder-results').hidden).toBe(true);
});

import { describe, expect, it } from 'vitest';

import { folderOf, folderRootedBefore } from '../../../page/workspace/reopen';

const atStart = (commandLineFile: boolean, document: string | null, folder: string | null) => ({
  commandLineFile,
  document,
  folder,
  places: [],
});

describe('the folder the reopened document counts as rooted at', () => {
  it.each([
    ['/n/a.md', '/n'],
    ['/n/deep/a.md', '/n/deep'],
    ['/a.md', '/'],
  ])('%s lies in %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it.each([
    ['a document reopened with the folder left open', atStart(false, '/x/a.md', '/n'), '/x'],
    ['a file on the command line', atStart(true, '/x/a.md', '/n'), null],
    ['no folder left open', atStart(false, '/x/a.md', null), null],
    ['no document left open', atStart(false, null, '/n'), null],
  ])('%s: %s', (_label, session, rooted) => {
    expect(folderRootedBefore(session)).toBe(rooted);
  });
});

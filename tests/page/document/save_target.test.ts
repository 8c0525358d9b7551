import { beforeEach, describe, expect, it } from 'vitest';

import { setWorkFolderSource, suggestedPath, withExtension } from '../../../page/document/save_target';

describe('the path a dialog suggests', () => {
  let shown: string | null;

  beforeEach(() => {
    shown = null;
    setWorkFolderSource(() => shown);
  });

  it.each([
    // document, sidebar folder, extension, suggestion
    ['/n/notes/plan.md', '/elsewhere', undefined, '/n/notes/plan.md'],
    ['/n/notes/README.markdown', null, undefined, '/n/notes/README.markdown'],
    ['/n/notes/plan.md', '/elsewhere', 'html', '/n/notes/plan.html'],
    ['/n/notes/v1.2.draft.md', null, 'docx', '/n/notes/v1.2.draft.docx'],
    ['/n/.hidden', null, 'pdf', '/n/.hidden.pdf'],
    ['/plan.md', null, 'odt', '/plan.odt'],
    [null, '/n/notes', undefined, '/n/notes/Untitled.md'],
    [null, '/n/notes', 'rtf', '/n/notes/Untitled.rtf'],
    [null, '/', 'html', '/Untitled.html'],
    [null, null, undefined, 'Untitled.md'],
  ])('%s (sidebar at %s) as %s: %s', (document, folder, extension, suggestion) => {
    shown = folder;
    expect(suggestedPath(document, extension)).toBe(suggestion);
  });

  it.each([
    ['/n/plan', '/n/plan.md'],
    ['/n/plan.md', '/n/plan.md'],
    ['/n/plan.txt', '/n/plan.txt'],
    ['/n/v1.2/plan', '/n/v1.2/plan.md'],
    ['/n/.hidden', '/n/.hidden'],
  ])('a picked %s is saved as %s', (picked, saved) => {
    expect(withExtension(picked, 'md')).toBe(saved);
  });
});

import { describe, expect, it } from 'vitest';
import { headingAnchor, linkTarget, type LinkTarget } from '../../../page/document/link_target';

describe('linkTarget', () => {
  const folder = '/home/u/Заметки';
  it.each<[string, string | null, LinkTarget]>([
    ['https://example.org/a?b#c', folder, { kind: 'web', address: 'https://example.org/a?b#c' }],
    ['HTTP://example.org', null, { kind: 'web', address: 'HTTP://example.org' }],
    ['mailto:a@example.org', null, { kind: 'web', address: 'mailto:a@example.org' }],
    ['#section', null, { kind: 'heading', fragment: 'section' }],
    ['#%D0%B3%D0%BB%D0%B0%D0%B2%D0%B0', null, { kind: 'heading', fragment: 'глава' }],
    ['other.md', folder, { kind: 'document', path: '/home/u/Заметки/other.md', fragment: '' }],
    [
      './sub/other%20note.MD#part-2',
      folder,
      { kind: 'document', path: '/home/u/Заметки/sub/other note.MD', fragment: 'part-2' },
    ],
    ['../up.markdown', folder, { kind: 'document', path: '/home/u/up.markdown', fragment: '' }],
    ['/srv/notes/a.md', null, { kind: 'document', path: '/srv/notes/a.md', fragment: '' }],
    ['file:///srv/notes/a.md#x', null, { kind: 'document', path: '/srv/notes/a.md', fragment: 'x' }],
    ['report.pdf', folder, { kind: 'file', path: '/home/u/Заметки/report.pdf' }],
    ['other.md', null, { kind: 'unplaced', path: 'other.md' }],
    ['javascript:alert(1)', folder, { kind: 'refused', address: 'javascript:alert(1)' }],
    ['ftp://example.org/a', folder, { kind: 'refused', address: 'ftp://example.org/a' }],
    [
      'quiltpad://localhost/index.html',
      folder,
      { kind: 'refused', address: 'quiltpad://localhost/index.html' },
    ],
    ['file://server/share/a.md', folder, { kind: 'refused', address: 'file://server/share/a.md' }],
    ['//example.org/a', folder, { kind: 'refused', address: '//example.org/a' }],
    ['', folder, { kind: 'refused', address: '' }],
  ])('%s', (href, dir, expected) => {
    expect(linkTarget(href, dir)).toEqual(expected);
  });
});

describe('headingAnchor', () => {
  it.each([
    ['My Section', 'my-section'],
    ['  Итоги: 2026, часть 1!  ', 'итоги-2026-часть-1'],
    ['a_b-c', 'a_b-c'],
    ['section', 'section'],
  ])('%s gives %s', (text, anchor) => {
    expect(headingAnchor(text)).toBe(anchor);
  });
});

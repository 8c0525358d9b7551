import { describe, expect, it } from 'vitest';

import { normalizePath, samePath } from '../../../page/util/paths';

describe('normalizePath', () => {
  it.each([
    ['/home/u/a.md', '/home/u/a.md'],
    ['/home//u/./a.md', '/home/u/a.md'],
    ['/home/u/x/../a.md', '/home/u/a.md'],
    ['/../../a.md', '/a.md'],
    ['/home/u/notes/', '/home/u/notes'],
    ['/', '/'],
    ['//', '/'],
    ['/a/.../b', '/a/.../b'],
    ['/a/..b/c', '/a/..b/c'],
    // Relative paths cannot be anchored here; they keep their leading "..".
    ['a/../../b.md', '../b.md'],
    ['./a.md', 'a.md'],
    ['.', '.'],
    ['', ''],
  ])('%s becomes %s', (path, normal) => {
    expect(normalizePath(path)).toBe(normal);
    expect(normalizePath(normal)).toBe(normal);
  });

  it('compares spellings of one path as equal and different paths as different', () => {
    expect(samePath('/w/notes/a.md', '/w/notes/./sub/../a.md')).toBe(true);
    expect(samePath('/w/notes/a.md', '/w/notes/A.md')).toBe(false);
    expect(samePath('/w/notes', '/w/notes/')).toBe(true);
  });
});

import { describe, expect, it } from 'vitest';
import {
  normalizePath,
  pictureAddress,
  picturePathOf,
  pictureSource,
  type PictureSource,
} from '../../../page/document/picture_address';

const file = (path: string): PictureSource => ({ kind: 'file', path });
const address = (a: string): PictureSource => ({ kind: 'address', address: a });

describe('pictureSource', () => {
  const folder = '/home/u/Заметки';
  it.each<[string, string | null, PictureSource]>([
    ['img/a.png', folder, file('/home/u/Заметки/img/a.png')],
    ['./img/a.png', folder, file('/home/u/Заметки/img/a.png')],
    ['../shared/a.png', folder, file('/home/u/shared/a.png')],
    ['../../../../../a.png', folder, file('/a.png')],
    ['img/my logo.png', folder, file('/home/u/Заметки/img/my logo.png')],
    ['img/my%20logo.png', folder, file('/home/u/Заметки/img/my logo.png')],
    [encodeURI('картинки/лого.png'), folder, file('/home/u/Заметки/картинки/лого.png')],
    ['img/100%.png', folder, file('/home/u/Заметки/img/100%.png')],
    ['img/a.png?raw=1#top', folder, file('/home/u/Заметки/img/a.png')],
    ['/srv/pics/a.png', folder, file('/srv/pics/a.png')],
    ['/srv/pics/./x/../a.png', null, file('/srv/pics/a.png')],
    ['file:///srv/%D0%BF/a%20b.png', null, file('/srv/п/a b.png')],
    ['file://localhost/srv/a.png', null, file('/srv/a.png')],
    ['file://server/share/a.png', folder, address('file://server/share/a.png')],
    ['https://example.org/a.png', folder, address('https://example.org/a.png')],
    ['data:image/png;base64,AAAA', folder, address('data:image/png;base64,AAAA')],
    ['blob:quiltpad://localhost/1', folder, address('blob:quiltpad://localhost/1')],
    ['//example.org/a.png', folder, address('//example.org/a.png')],
    ['', folder, address('')],
    ['img/a.png', null, { kind: 'unplaced', path: 'img/a.png' }],
  ])('%s in %s', (src, dir, expected) => {
    expect(pictureSource(src, dir)).toEqual(expected);
  });
});

describe('picture addresses', () => {
  it.each(['/home/u/Заметки/img/my logo.png', '/a/100%.png', '/a/#hash?.png'])(
    'carry %s there and back',
    (path) => {
      const shown = pictureAddress(path);
      expect(shown.startsWith('/@picture/')).toBe(true);
      expect(shown).not.toMatch(/[ #?]/);
      expect(picturePathOf(`quiltpad://localhost${shown}?v=3`)).toBe(path);
    },
  );

  it('are told apart from other addresses', () => {
    expect(picturePathOf('quiltpad://localhost/index.html')).toBeNull();
    expect(picturePathOf('data:image/svg+xml,<svg/>')).toBeNull();
    expect(picturePathOf('https://example.org/@picture/a.png')).toBeNull();
  });

  it('normalise paths lexically', () => {
    expect(normalizePath('/a//b/./c/../d')).toBe('/a/b/d');
    expect(normalizePath('../a/../../b')).toBe('../../b');
    expect(normalizePath('/..')).toBe('/');
  });
});

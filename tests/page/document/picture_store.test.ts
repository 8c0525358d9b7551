import { describe, expect, it } from 'vitest';
import {
  dataAddressBytes,
  pictureFileName,
  sniffPictureType,
  toBase64,
} from '../../../page/document/picture_store';

const bytes = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

describe('pictures kept as files', () => {
  it.each<[string, Uint8Array, string | null]>([
    ['png', Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0]), 'image/png'],
    ['jpeg', Uint8Array.from([0xff, 0xd8, 0xff, 0xe0]), 'image/jpeg'],
    ['gif', bytes('GIF89a....'), 'image/gif'],
    ['webp', bytes('RIFF\x10\0\0\0WEBPVP8 '), 'image/webp'],
    ['svg', bytes('\uFEFF <?xml version="1.0"?><svg/>'.replace('\uFEFF', '')), 'image/svg+xml'],
    ['text', bytes('# note\n'), null],
    ['html', bytes('<p>no picture</p>'), null],
  ])('knows %s by its first bytes', (_label, head, mime) => {
    expect(sniffPictureType(head)).toBe(mime);
  });

  it('names a picture as the host does: 16 hex digits of its SHA-256 and the type', async () => {
    // SHA-256 of "abc" begins ba7816bf8f01cfea.
    expect(await pictureFileName(bytes('abc'), 'image/png')).toBe('assets/ba7816bf8f01cfea.png');
    expect(await pictureFileName(bytes('abc'), 'image/jpeg')).toBe('assets/ba7816bf8f01cfea.jpg');
    expect(await pictureFileName(bytes('abc'), 'image/svg+xml')).toBe('assets/ba7816bf8f01cfea.svg');
  });

  it('carries any bytes through base64 and data addresses', () => {
    const all = Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) % 256);
    const encoded = toBase64(all);
    expect(Buffer.from(encoded, 'base64')).toEqual(Buffer.from(all));
    expect(dataAddressBytes(`data:image/png;base64,${encoded}`)).toEqual(all);
    expect(dataAddressBytes('data:image/svg+xml,%3Csvg%2F%3E')).toEqual(new TextEncoder().encode('<svg/>'));
    expect(dataAddressBytes('data:image/png;base64,@@@')).toBeNull();
    expect(dataAddressBytes('https://example.org/a.png')).toBeNull();
  });
});

import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { preloadTextFonts, preloadedAtStart } from '../../../page/styles/font_preload';

const read = (path: string): string => readFileSync(resolve(__dirname, '../../../page', path), 'utf8');

interface Face {
  family: string;
  style: string;
  weight: string;
  load: () => Promise<unknown>;
}

/** The @font-face rules of a style sheet as the browser lists them (family quoted as written). */
function facesOf(css: string): Omit<Face, 'load'>[] {
  return [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => {
    const field = (name: string, fallback: string) =>
      new RegExp(`${name}\\s*:\\s*([^;]+)`).exec(body)?.[1].trim() ?? fallback;
    return {
      family: field('font-family', ''),
      style: field('font-style', 'normal'),
      weight: field('font-weight', '400'),
    };
  });
}

const katexFaces = facesOf(read('node_modules/katex/dist/katex.css'));
const name = (f: Omit<Face, 'load'>) => `${f.family.replace(/["']/g, '')} ${f.style} ${f.weight}`;

function withFonts(faces: Face[]): void {
  Object.defineProperty(document, 'fonts', {
    configurable: true,
    value: { forEach: (fn: (face: Face) => void) => faces.forEach(fn) },
  });
}

afterEach(() => {
  delete (document as { fonts?: unknown }).fonts;
});

describe('fonts loaded at start', () => {
  it('takes the formula faces nearly every formula uses and leaves the rare alphabets', () => {
    expect(katexFaces).toHaveLength(20);
    const taken = katexFaces.filter(preloadedAtStart).map(name).sort();
    expect(taken).toEqual([
      'KaTeX_AMS normal normal',
      'KaTeX_Main italic normal',
      'KaTeX_Main normal bold',
      'KaTeX_Main normal normal',
      'KaTeX_Math italic normal',
      'KaTeX_Size1 normal normal',
      'KaTeX_Size2 normal normal',
      'KaTeX_Size3 normal normal',
      'KaTeX_Size4 normal normal',
    ]);
  });

  it.each([
    ['every face of the bundled text fonts', facesOf(read('styles/fonts.css')), true],
    ['a font the page does not bundle', [{ family: 'DejaVu Sans', style: 'normal', weight: '400' }], false],
    [
      'a quoted formula family, as the browser may report it',
      [{ family: '"KaTeX_Main"', style: 'normal', weight: 'normal' }],
      true,
    ],
    ['a bold italic formula face', [{ family: 'KaTeX_Main', style: 'italic', weight: '700' }], false],
  ])('%s', (_what, faces, expected) => {
    expect(faces.length).toBeGreaterThan(0);
    for (const face of faces) expect(preloadedAtStart(face), name(face)).toBe(expected);
  });

  it('starts the loads and swallows a face that fails to load', async () => {
    const ok = vi.fn(() => Promise.resolve());
    const failing = vi.fn(() => Promise.reject(new Error('bad font')));
    const rare = vi.fn(() => Promise.resolve());
    withFonts([
      { family: 'KaTeX_Main', style: 'normal', weight: '400', load: ok },
      { family: 'KaTeX_Size1', style: 'normal', weight: '400', load: failing },
      { family: 'KaTeX_Fraktur', style: 'normal', weight: '400', load: rare },
    ]);
    expect(() => preloadTextFonts()).not.toThrow();
    await Promise.resolve();
    expect(ok).toHaveBeenCalledOnce();
    expect(failing).toHaveBeenCalledOnce();
    expect(rare).not.toHaveBeenCalled();
  });
});

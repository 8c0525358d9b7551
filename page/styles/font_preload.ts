// The browser loads a web font only when laid-out text first needs it, and
// every font that arrives lays out all the text set in it again. A big
// document meets its regular, bold, italic, Cyrillic and code faces one after
// another while it is shown, each time laying out the whole of it (seconds on
// a megabyte of text). Loading the bundled faces of the text fonts at start,
// while the document is still being read, leaves one layout with the final fonts.
//
// Formulas are the same, only later: they are typeset once the editor has been
// built, and their faces then arrive one by one, each one laying the whole
// document out again seconds after it was shown. The faces nearly every
// formula uses (letters, digits, operators, big delimiters and sums) are
// loaded at start too; the rare alphabets (fraktur, script, calligraphic,
// sans-serif, typewriter) and the bold italic ones still load when a formula
// first needs them.

const TEXT_FONTS = /^["']?(Noto Sans|Noto Serif|Space Mono)["']?$/;

/** Formula faces loaded at start: family, then the styles and weights taken ("*" for all). */
const FORMULA_FACES: Record<string, { style: string; weight: string } | '*'> = {
  KaTeX_Main: '*',
  KaTeX_Math: { style: 'italic', weight: '400' },
  KaTeX_AMS: '*',
  KaTeX_Size1: '*',
  KaTeX_Size2: '*',
  KaTeX_Size3: '*',
  KaTeX_Size4: '*',
};

function unquoted(family: string): string {
  return family.replace(/^["']|["']$/g, '');
}

function normalWeight(weight: string): string {
  return weight === 'normal' ? '400' : weight === 'bold' ? '700' : weight;
}

/** Whether a face of the page's style sheets is one loaded at start. */
export function preloadedAtStart(face: Pick<FontFace, 'family' | 'style' | 'weight'>): boolean {
  if (TEXT_FONTS.test(face.family)) return true;
  const taken = FORMULA_FACES[unquoted(face.family)];
  if (taken === undefined) return false;
  if (taken === '*') {
    // The bold italic faces are rare enough to wait until needed.
    return !(face.style === 'italic' && normalWeight(face.weight) === '700');
  }
  return face.style === taken.style && normalWeight(face.weight) === taken.weight;
}

/** Starts loading the bundled faces of the text fonts and the common formula faces; never fails. */
export function preloadTextFonts(): void {
  const fonts = (document as Document & { fonts?: FontFaceSet }).fonts;
  if (!fonts) return;
  fonts.forEach((face) => {
    if (preloadedAtStart(face)) face.load().catch(() => undefined);
  });
}

// The browser loads a web font only when laid-out text first needs it, and
// every font that arrives lays out all the text set in it again. A big
// document meets its regular, bold, italic, Cyrillic and code faces one after
// another while it is shown, each time laying out the whole of it (seconds on
// a megabyte of text). Loading the bundled faces of the text fonts at start,
// while the document is still being read, leaves one layout with the final fonts.

const TEXT_FONTS = /^["']?(Noto Sans|Noto Serif|Space Mono)["']?$/;

/** Starts loading every bundled face of the page's text fonts; never fails. */
export function preloadTextFonts(): void {
  const fonts = (document as Document & { fonts?: FontFaceSet }).fonts;
  if (!fonts) return;
  fonts.forEach((face) => {
    if (TEXT_FONTS.test(face.family)) face.load().catch(() => undefined);
  });
}

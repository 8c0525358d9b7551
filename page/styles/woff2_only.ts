// Build step: keep only the woff2 sources of every @font-face in the emitted
// style sheets and drop the woff/ttf files nothing refers to any more. The
// web view always takes the woff2, so the other copies would only make the
// embedded page larger.
import type { Plugin } from 'vite';

const SRC_DECLARATION = /(\bsrc\s*:)([^;}]*)/g;
const FALLBACK_FONT = /\.(?:woff|ttf|otf|eot)$/;

function woff2Sources(css: string): string {
  return css.replace(SRC_DECLARATION, (whole, prefix: string, list: string) => {
    const sources = list.split(/,(?=\s*url\()/);
    const kept = sources.filter((source) => /\.woff2[)'"?#]/.test(source));
    return kept.length === 0 || kept.length === sources.length ? whole : prefix + kept.join(',');
  });
}

export function woff2Only(): Plugin {
  return {
    name: 'quiltpad-woff2-only',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const files = Object.values(bundle);
      for (const file of files) {
        if (file.type === 'asset' && file.fileName.endsWith('.css') && typeof file.source === 'string') {
          file.source = woff2Sources(file.source);
        }
      }
      const texts = files.map((file) =>
        file.type === 'chunk' ? file.code : typeof file.source === 'string' ? file.source : '',
      );
      for (const file of files) {
        if (file.type !== 'asset' || !FALLBACK_FONT.test(file.fileName)) continue;
        const name = file.fileName.slice(file.fileName.lastIndexOf('/') + 1);
        if (!texts.some((text) => text.includes(name))) delete bundle[file.fileName];
      }
    },
  };
}

// Build step: the editor kit's feature modules import the formula typesetter
// and the code block view (with the code editor under it) at their top, which
// would put them into the script the page starts with. Those imports of the
// kit's features are pointed at the page's own stand-ins, which take the same
// calls and fetch the real modules when a document first needs them. The
// page's own modules import the real ones wherever they mean them.

import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const KIT_FEATURES = /[\\/]node_modules[\\/]@milkdown[\\/]crepe[\\/]lib[\\/]esm[\\/]feature[\\/]/;

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

/** The module each import of the kit's features is pointed at, by the name imported. */
export const STAND_INS: Readonly<Record<string, string>> = {
  katex: here('./document/formula_typesetter.ts'),
  '@milkdown/kit/component/code-block': here('./document/code_blocks.ts'),
};

/** Whether `importer` is one of the kit's feature modules. */
export function isKitFeature(importer: string | undefined): boolean {
  return importer !== undefined && KIT_FEATURES.test(importer);
}

export function kitStandIns(): Plugin {
  return {
    name: 'quiltpad-kit-stand-ins',
    enforce: 'pre',
    resolveId(source, importer) {
      if (!isKitFeature(importer)) return null;
      return Object.hasOwn(STAND_INS, source) ? STAND_INS[source] : null;
    },
  };
}

import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import globals from 'globals';
import importX from 'eslint-plugin-import-x';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

/**
 * The page's layers, lowest first. A module imports its own layer and lower
 * ones only: the bridge to the host, general helpers, interface pieces, the
 * document, the workspace around it; `start.ts` wires them together and no
 * module imports it (but `main.ts`, which runs it).
 */
const layers = ['host', 'util', 'ui', 'document', 'workspace'];
const entries = ['./start.ts', './boot.ts', './main.ts'];

/** The import rules of a page whose folders are in `base`; tests/lint_rules checks them on planted files. */
export function layerConfig(base) {
  const layerZones = layers.map((layer, i) => ({
    target: `./${layer}`,
    from: [...layers.slice(i + 1).map((higher) => `./${higher}`), ...entries],
    message: `${layer}/ imports only from ${layers
      .slice(0, i + 1)
      .reverse()
      .map((lower) => `${lower}/`)
      .join(', ')}: move the piece down, or have start.ts hand it in.`,
  }));
  const startZone = {
    target: ['./boot.ts', './start.ts', ...layers.map((layer) => `./${layer}`)],
    from: './start.ts',
    message: 'start.ts is the one place that wires the page; nothing but main.ts imports it.',
  };
  return {
    files: ['**/*.ts'],
    languageOptions: { parser: tseslint.parser },
    plugins: { 'import-x': importX },
    settings: {
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts'] },
      'import-x/extensions': ['.ts', '.js'],
      'import-x/resolver-next': [importX.createNodeResolver({ extensions: ['.ts', '.js'] })],
    },
    rules: {
      'import-x/no-cycle': 'error',
      'import-x/no-restricted-paths': ['error', { basePath: base, zones: [...layerZones, startZone] }],
    },
  };
}

export default tseslint.config(
  { ignores: ['**/dist/**', '**/node_modules/**', 'build*/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  layerConfig(here),
);

// @vitest-environment node
//
// The page as built: the script the page runs to show the editor (its entry,
// the chunk that builds the editor, and every chunk these import statically)
// leaves out the libraries that only some documents or commands need; each of
// them is still in the build, in a chunk fetched by a dynamic import.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build, type Rollup } from '../../page/node_modules/vite/dist/node/index.js';

const page = resolve(__dirname, '../../page');
const outDir = mkdtempSync(join(tmpdir(), 'quiltpad-page-'));

type Chunk = Rollup.OutputChunk;

let chunks: Map<string, Chunk>;
let html: string;

beforeAll(async () => {
  const result = await build({
    root: page,
    configFile: join(page, 'vite.config.ts'),
    logLevel: 'silent',
    build: { outDir, write: false },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
  const files = outputs.flatMap((o) => o.output);
  chunks = new Map(files.filter((f): f is Chunk => f.type === 'chunk').map((c) => [c.fileName, c]));
  const index = files.find((f) => f.fileName === 'index.html');
  html = index && index.type === 'asset' ? String(index.source) : '';
}, 120000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

/**
 * The script the page runs to show the editor: the chunks named by the page's
 * module scripts and the one that builds the editor, with everything they
 * import statically.
 */
function startChunks(): Chunk[] {
  const entries = [...html.matchAll(/<script[^>]*type="module"[^>]*src="\/([^"]+)"/g)].map((m) => m[1]);
  expect(entries.length).toBeGreaterThan(0);
  const editor = [...chunks.values()].find((c) =>
    c.moduleIds.some((id) => id.endsWith('/page/document/editor.ts')),
  );
  expect(editor).toBeDefined();
  const seen = new Map<string, Chunk>();
  const visit = (name: string) => {
    const chunk = chunks.get(name);
    if (!chunk || seen.has(name)) return;
    seen.set(name, chunk);
    chunk.imports.forEach(visit);
  };
  [...entries, editor!.fileName].forEach(visit);
  return [...seen.values()];
}

/** The chunks that dynamic imports fetch, with what they import in turn, less those of the start. */
function lateChunks(): Chunk[] {
  const start = new Set(startChunks().map((c) => c.fileName));
  const late = new Map<string, Chunk>();
  const visit = (name: string) => {
    const chunk = chunks.get(name);
    if (!chunk || late.has(name) || start.has(name)) return;
    late.set(name, chunk);
    chunk.imports.forEach(visit);
  };
  for (const chunk of chunks.values()) chunk.dynamicImports.forEach(visit);
  return [...late.values()];
}

const modulesOf = (list: Chunk[]) => list.flatMap((c) => c.moduleIds);

const LIBRARIES: [string, RegExp][] = [
  ['the formula typesetter', /\/node_modules\/katex\//],
  ['the code editor', /\/node_modules\/(@codemirror\/[^/]+|codemirror|@lezer\/[^/]+)\//],
  ["the kit's code block view", /\/node_modules\/@milkdown\/components\/lib\/code-block\//],
  [
    'the Markdown renderer of the export',
    /\/node_modules\/(markdown-it|linkify-it|mdurl|uc\.micro|punycode\.js)\//,
  ],
];

describe('the start-up script', () => {
  it.each(LIBRARIES)('leaves out %s', (_name, library) => {
    expect(modulesOf(startChunks()).filter((id) => library.test(id))).toEqual([]);
  });

  it.each(LIBRARIES)('while %s is in a chunk of its own, fetched when needed', (_name, library) => {
    expect(modulesOf(lateChunks()).some((id) => library.test(id))).toBe(true);
  });

  it('still holds the editor kit it builds the editor with', () => {
    const modules = modulesOf(startChunks());
    for (const kit of [
      /\/prosemirror-view\//,
      /\/@milkdown\/core\//,
      /\/@milkdown\/crepe\/lib\/esm\/feature\/latex\//,
    ]) {
      expect(modules.some((id) => kit.test(id))).toBe(true);
    }
  });
});

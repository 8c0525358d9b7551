// The benchmarks' baseline: nothing but the editor kit with its default
// features, showing the document that the viewer serves at /document.

import { Crepe } from '@milkdown/crepe';
import { editorViewCtx } from '@milkdown/kit/core';
import type { EditorView } from '@milkdown/kit/prose/view';
import '@milkdown/crepe/theme/common/style.css';
import '@milkdown/crepe/theme/frame.css';

declare global {
  interface Window {
    __baseline?: { ready: true; markdown(): string; view(): EditorView; timings: Record<string, number> };
  }
}

async function start(): Promise<void> {
  const timings: Record<string, number> = { script: performance.now() };
  const text = await (await fetch('/document')).text();
  timings.fetched = performance.now();
  const root = document.getElementById('editor')!;
  const crepe = new Crepe({ root, defaultValue: text });
  timings.constructed = performance.now();
  await crepe.create();
  timings.created = performance.now();
  window.__baseline = {
    ready: true,
    markdown: () => crepe.getMarkdown(),
    view: () => crepe.editor.action((ctx) => ctx.get(editorViewCtx)),
    timings,
  };
}

void start();

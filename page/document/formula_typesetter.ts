// The formula typesetter (KaTeX) is a quarter of a megabyte of script that a
// document without formulas never needs, so the page starts without it and
// fetches it the first time it is asked for: when a document that may hold a
// formula is opened, or when a formula is first drawn. A formula drawn before
// it has arrived shows its TeX source in the formula's own font, size and line
// height, and is typeset in place once it has.
//
// The editor kit's formula feature uses this module in place of KaTeX itself
// (the build points the kit's import here): `render` and `renderToString` take
// what KaTeX's functions take.

import type { KatexOptions } from 'katex';
import { escapeHtml } from '../util/html';

type Katex = (typeof import('katex'))['default'];

/** The class of a formula shown as its source while the typesetter is on its way. */
export const PENDING_FORMULA_CLASS = 'formula-pending';

let typesetter: Katex | null = null;
let loading: Promise<Katex> | null = null;
/** Formulas drawn as their source, to typeset once the typesetter is in. */
let waiting: { element: HTMLElement; tex: string; options?: KatexOptions }[] = [];

function typesetWaiting(katex: Katex): void {
  const list = waiting;
  waiting = [];
  for (const { element, tex, options } of list) {
    // An element whose text was replaced since holds something else now.
    if (!element.classList.contains(PENDING_FORMULA_CLASS) || element.textContent !== tex) continue;
    element.classList.remove(PENDING_FORMULA_CLASS);
    try {
      katex.render(tex, element, options);
    } catch (error) {
      // Only with throwOnError set; the source stays shown.
      console.error('A formula could not be typeset:', error);
    }
  }
}

/** Fetches the typesetter (once; a failed fetch is tried again by the next call). */
export function loadTypesetter(): Promise<Katex> {
  loading ??= import('katex').then(
    (module) => {
      typesetter = module.default;
      typesetWaiting(typesetter);
      return typesetter;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** Whether the typesetter has arrived. */
export function typesetterLoaded(): boolean {
  return typesetter !== null;
}

/** Starts fetching the typesetter when `markdown` may hold a formula. */
export function prefetchTypesetterFor(markdown: string): void {
  if (typesetter === null && markdown.includes('$')) fetchQuietly();
}

function fetchQuietly(): void {
  loadTypesetter().catch((error: unknown) => console.error('The formula typesetter did not load:', error));
}

/** Typesets `tex` into `element`, now or, while the typesetter is on its way, as soon as it is in. */
function render(tex: string, element: HTMLElement, options?: KatexOptions): void {
  if (typesetter) {
    typesetter.render(tex, element, options);
    return;
  }
  element.textContent = tex;
  element.classList.add(PENDING_FORMULA_CLASS);
  waiting.push({ element, tex, options });
  fetchQuietly();
}

/** The typeset formula as HTML, or its source marked as waiting while the typesetter is on its way. */
function renderToString(tex: string, options?: KatexOptions): string {
  if (typesetter) return typesetter.renderToString(tex, options);
  fetchQuietly();
  return `<span class="${PENDING_FORMULA_CLASS}">${escapeHtml(tex, { apostrophes: false })}</span>`;
}

export default { render, renderToString };

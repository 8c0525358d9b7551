// Puts the first screen of the start-up document into the editor's place as
// soon as the page has loaded: the host serves the document's beginning with
// the page, and it is drawn with the page's own style sheets and fonts, in the
// view settings the user chose, so that the editor built later looks the same.

import { webview } from '../host/bridge';
import {
  DEFAULT_ZOOM,
  normaliseTextWidth,
  normaliseTheme,
  readSetting,
  readStoredZoom,
  SIDEBAR_KEY,
  storedSidebarHidden,
  THEME_KEY,
  WIDTH_KEY,
  ZOOM_KEY,
} from '../util/stored_settings';
import { loadTypesetter } from './formula_typesetter';
import { scrollToViewTop, type ViewTop } from './view_top';
import {
  drawFirstScreen,
  hasMath,
  readMarkdown,
  shownSource,
  type DocumentHead,
  type RenderMath,
} from './first_screen';

/** Where the host serves the start-up document's beginning; its header says whether that is all of it. */
export const DOCUMENT_HEAD_URL = '/startup-document.md';
const DOCUMENT_HEAD_HEADER = 'X-Document-Head';
const DOCUMENT_PATH_HEADER = 'X-Document-Path';
const DOCUMENT_VIEW_HEADER = 'X-Document-View';
/** The longest the first screen waits for the text fonts (served from memory, they take a few ms). */
const FONT_WAIT_MS = 300;

/** The start-up document's beginning as served, with where its view was left (null: at its top). */
export interface ServedHead extends DocumentHead {
  view: ViewTop | null;
}

/** The view in the header's JSON, when it is one: a block index and a pixel offset. */
export function readViewHeader(text: string | null): ViewTop | null {
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null) return null;
    const { block, offset } = value as Record<string, unknown>;
    if (!Number.isSafeInteger(block) || (block as number) < 0) return null;
    if (typeof offset !== 'number' || !Number.isFinite(offset)) return null;
    return { block: block as number, offset };
  } catch {
    return null;
  }
}

/** The start-up document's beginning, or null when there is none to show. */
export async function fetchDocumentHead(): Promise<ServedHead | null> {
  const response = await fetch(DOCUMENT_HEAD_URL, { cache: 'no-store' });
  if (response.status !== 200) return null;
  return {
    text: await response.text(),
    complete: response.headers.get(DOCUMENT_HEAD_HEADER) === 'complete',
    path: decodeURIComponent(response.headers.get(DOCUMENT_PATH_HEADER) ?? ''),
    view: readViewHeader(response.headers.get(DOCUMENT_VIEW_HEADER)),
  };
}

/**
 * The editor area stays unseen until the start-up document's place is set:
 * for a document left further down than its first screen reaches, which
 * would otherwise show its top first and then jump.
 */
export function hideUntilPlaced(root: HTMLElement): void {
  root.style.opacity = '0';
  root.dataset.awaitingPlace = 'true';
}

/** Shows the editor area hidden by `hideUntilPlaced`; nothing otherwise. */
export function showPlaced(root: HTMLElement): void {
  if (root.dataset.awaitingPlace === undefined) return;
  delete root.dataset.awaitingPlace;
  root.style.removeProperty('opacity');
}

/**
 * The stored view settings that change how the text is laid out or coloured,
 * applied before anything is drawn; the workspace applies them again as it
 * starts, to the same values.
 */
export async function applyStoredLook(): Promise<void> {
  const root = document.documentElement;
  const theme = normaliseTheme(readSetting(THEME_KEY));
  const dark =
    theme === 'dark' ||
    (theme === 'system' &&
      typeof window.matchMedia === 'function' &&
      window.matchMedia('(prefers-color-scheme: dark)').matches);
  root.setAttribute('data-theme', dark ? 'dark' : 'light');
  root.setAttribute('data-width', normaliseTextWidth(readSetting(WIDTH_KEY)));
  root.setAttribute('data-sidebar', storedSidebarHidden(readSetting(SIDEBAR_KEY)) ? 'hidden' : 'shown');
  const zoom = readStoredZoom(readSetting(ZOOM_KEY));
  if (zoom !== DEFAULT_ZOOM) await webview.setZoom(zoom).catch(() => undefined);
}

/** Starts loading the faces of formula letters and digits, which nearly every formula sets. */
function loadFormulaFaces(): void {
  const fonts = (document as Document & { fonts?: FontFaceSet }).fonts;
  fonts?.forEach((face) => {
    const family = face.family.replace(/^["']|["']$/g, '');
    const regular = /^(400|normal)$/.test(face.weight);
    if (
      regular &&
      ((family === 'KaTeX_Main' && face.style === 'normal') ||
        (family === 'KaTeX_Math' && face.style === 'italic'))
    )
      face.load().catch(() => undefined);
  });
}

async function loadMath(): Promise<RenderMath> {
  // Their faces load while the typesetter does, rather than once its formulas are laid out.
  loadFormulaFaces();
  // The editor's own typesetter: fetched once, and in when the editor draws.
  const katex = await loadTypesetter();
  return (tex, into, display) => katex.render(tex, into, { displayMode: display, throwOnError: false });
}

/** Starts loading the faces nearly every first screen uses: the regular body and heading faces. */
export function loadCommonFaces(): void {
  const fonts = (document as Document & { fonts?: FontFaceSet }).fonts;
  fonts?.forEach((face) => {
    if (
      /^["']?Noto (Sans|Serif)["']?$/.test(face.family) &&
      face.style === 'normal' &&
      /^(400|normal)$/.test(face.weight)
    )
      face.load().catch(() => undefined);
  });
}

function fontsLoaded(limitMs: number): Promise<unknown> {
  const fonts = (document as Document & { fonts?: FontFaceSet }).fonts;
  const limit = new Promise((resolve) => setTimeout(resolve, limitMs));
  return fonts ? Promise.race([fonts.ready, limit]) : Promise.resolve();
}

/** Resolves once the next frame has been laid out and painted. */
export function painted(): Promise<void> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    }),
  );
}

/**
 * Draws the start-up document's first screen into `root` (the editor's
 * scrolling element) and resolves once it is on screen; resolves at once
 * when there is nothing to show. `showPath` fills the row that shows the
 * document's path.
 */
export async function showFirstScreen(
  root: HTMLElement | null,
  showPath: (path: string | null) => void = () => undefined,
): Promise<void> {
  if (!root) return;
  const reading = fetchDocumentHead().catch(() => null);
  loadCommonFaces();
  const head = await reading;
  const source = head && shownSource(head);
  if (!source) return;
  await applyStoredLook();
  const tree = readMarkdown(source);
  performance.mark('first-screen-read');
  const renderMath = hasMath(tree) ? await loadMath().catch(() => null) : null;
  performance.mark('first-screen-math');
  const screen = drawFirstScreen(tree, renderMath);
  // The editor came first (it never does while the page starts): it stays.
  if (root.childElementCount > 0) return;
  // The rows around the text take the height they will have once the page
  // is up, so the text does not move when they are filled in.
  showPath(head.path || null);
  const status = document.getElementById('statusbar');
  if (status && status.textContent === '') status.textContent = head.path;
  // Laid out unseen first: the fonts its text needs start loading, and it is
  // shown once they are in rather than redrawn when they arrive.
  screen.style.visibility = 'hidden';
  root.append(screen);
  void screen.offsetHeight;
  await fontsLoaded(FONT_WAIT_MS);
  performance.mark('first-screen-fonts');
  // A document left scrolled shows where it was left. One left further down
  // than its first screen reaches shows nothing before the editor puts it there.
  if (head.view && !scrollToViewTop([...(screen.firstElementChild?.children ?? [])], root, head.view)) {
    screen.remove();
    root.scrollTop = 0;
    hideUntilPlaced(root);
    return;
  }
  screen.style.removeProperty('visibility');
  await painted();
  // For the benchmarks: when the document's text was first on screen.
  performance.mark('first-screen-painted');
}

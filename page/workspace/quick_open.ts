// The quick-open switcher: a field over a list of the files of the sidebar's
// folder, recent files first, narrowed by a fuzzy match as the user types.
// The folder is listed once, when the switcher opens; every key after that is
// matched in the page. Up and Down choose, Enter or a click opens through the
// document's usual open (its unsaved-changes question included), Escape or a
// click beside the panel closes.

import { invoke } from '../host/bridge';
import { registerLayer } from '../ui/layers';
import { QuickOpenMatcher, type QuickOpenItem, type RankedItem } from './quick_open_match';
import { quickOpenItems } from './quick_open_items';
import { readRecentFiles, removeRecentFile } from './recent_files';
import { sidebarRoot } from './sidebar';
import { showError } from './sidebar_errors';
import { isMarkdownName, lastComponent } from '../util/paths';
import type { Entry } from './sidebar_tree';
import { workspace } from './workspace';

/** The most rows drawn at once; the count line tells how many more match. */
export const QUICK_OPEN_ROWS = 50;

const PLACEHOLDER = 'Имя файла';
const LOADING_TEXT = 'Список файлов загружается…';
const NOTHING_TEXT = 'Ничего не найдено';
const NO_FILES_TEXT = 'Откройте папку, чтобы искать в ней файлы';

interface Switcher {
  overlay: HTMLElement;
  input: HTMLInputElement;
  list: HTMLElement;
  status: HTMLElement;
  matcher: QuickOpenMatcher;
  shown: RankedItem[];
  selected: number;
  /** The list was scrolled since it was last drawn. */
  scrolled: boolean;
  loading: boolean;
  /** Enter came while the folder was still being listed: the best match opens when it is in. */
  enterPending: boolean;
  close: () => void;
}

let open: Switcher | null = null;

/** True while the switcher is on screen. */
export function quickOpenShown(): boolean {
  return open !== null;
}

/** The label with its matched letters in <mark>, everything as text. */
function markedText(label: string, from: number, to: number, hits: ReadonlySet<number>): DocumentFragment {
  const out = document.createDocumentFragment();
  let run = '';
  let marked = false;
  const flush = () => {
    if (run === '') return;
    if (marked) {
      const mark = document.createElement('mark');
      mark.className = 'quick-open-hit';
      mark.textContent = run;
      out.append(mark);
    } else out.append(run);
    run = '';
  };
  for (let i = from; i < to; i++) {
    const hit = hits.has(i);
    if (hit !== marked) {
      flush();
      marked = hit;
    }
    run += label[i];
  }
  flush();
  return out;
}

function row(ranked: RankedItem, index: number): HTMLElement {
  const { label } = ranked.item;
  const nameStart = label.length - lastComponent(label).length;
  const hits = new Set(ranked.hits);
  const item = document.createElement('li');
  item.className = 'quick-open-item';
  item.setAttribute('role', 'option');
  item.id = `quick-open-item-${index}`;
  item.dataset.path = ranked.item.path;
  item.title = ranked.item.path;
  const name = document.createElement('span');
  name.className = 'quick-open-name';
  name.append(markedText(label, nameStart, label.length, hits));
  item.append(name);
  if (nameStart > 0) {
    const folder = document.createElement('span');
    folder.className = 'quick-open-folder';
    folder.append(markedText(label, 0, nameStart - 1, hits));
    item.append(folder);
  }
  return item;
}

/** Marks the row chosen; `reveal` scrolls it into view (a fresh list starts at its top anyway). */
function select(s: Switcher, index: number, reveal: boolean): void {
  const rows = s.list.children;
  rows[s.selected]?.setAttribute('aria-selected', 'false');
  s.selected = index;
  const chosen = rows[index];
  if (!chosen) {
    s.input.removeAttribute('aria-activedescendant');
    return;
  }
  chosen.setAttribute('aria-selected', 'true');
  s.input.setAttribute('aria-activedescendant', chosen.id);
  if (reveal) chosen.scrollIntoView({ block: 'nearest' });
}

function statusText(s: Switcher): string {
  if (s.shown.length > 0) {
    const total = s.matcher.lastCount;
    return total > s.shown.length ? `Показаны ${s.shown.length} из ${total}` : '';
  }
  if (s.loading) return LOADING_TEXT;
  if (s.matcher.size === 0) return sidebarRoot() === null ? NO_FILES_TEXT : NOTHING_TEXT;
  return NOTHING_TEXT;
}

/** Matches the field's text and draws the best rows, the first one chosen. */
function refresh(s: Switcher): void {
  const start = performance.now();
  s.shown = s.matcher.rank(s.input.value, QUICK_OPEN_ROWS);
  const matched = performance.now();
  s.list.replaceChildren(...s.shown.map(row));
  s.selected = -1;
  // Setting the scroll position makes the engine lay the page out at once:
  // only a list that was scrolled is taken back to its top.
  if (s.scrolled) {
    s.scrolled = false;
    s.list.scrollTop = 0;
  }
  select(s, s.shown.length > 0 ? 0 : -1, false);
  const text = statusText(s);
  s.status.textContent = text;
  s.status.hidden = text === '';
  // For the benchmarks: the matching and the drawing of each key.
  performance.measure('quick-open-match', { start, end: matched });
  performance.measure('quick-open-draw', { start: matched, end: performance.now() });
}

function move(s: Switcher, delta: number, wrap: boolean): void {
  const count = s.shown.length;
  if (count === 0) return;
  let next = s.selected + delta;
  if (wrap) next = ((next % count) + count) % count;
  else next = Math.max(0, Math.min(count - 1, next));
  select(s, next, true);
}

/** Closes the switcher and opens the item as the sidebar would: notes in the editor, others outside. */
function choose(s: Switcher, item: QuickOpenItem | undefined): void {
  if (!item) return;
  s.close();
  if (isMarkdownName(item.path)) {
    // The open shows its own failure; a recent file that cannot be opened leaves the list.
    workspace.open(item.path).catch(() => {
      if (item.recent >= 0) removeRecentFile(item.path);
    });
  } else {
    workspace.openExternally(item.path).catch(showError);
  }
}

function onKey(s: Switcher, event: KeyboardEvent): void {
  if (event.isComposing) return;
  const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
  if (event.key === 'ArrowDown' && plain) move(s, 1, true);
  else if (event.key === 'ArrowUp' && plain) move(s, -1, true);
  else if (event.key === 'PageDown' && plain) move(s, 10, false);
  else if (event.key === 'PageUp' && plain) move(s, -10, false);
  else if (event.key === 'Enter' && plain) {
    // A name typed and entered quickly is matched against the whole folder.
    if (s.loading) s.enterPending = true;
    else choose(s, s.shown[s.selected]?.item);
  } else if (event.key === 'Tab') {
    // Focus stays in the field.
  } else return;
  event.preventDefault();
}

async function loadListing(s: Switcher, root: string): Promise<void> {
  // A failed listing leaves the recent files as they were offered.
  let listing: Entry[] | null = null;
  const asked = performance.now();
  try {
    const result = await invoke<Entry[]>('list_dir_filtered', { root, query: '', all: true });
    listing = Array.isArray(result) ? result : [];
  } catch (error) {
    if (open === s) showError(error);
  }
  if (open !== s) return;
  const listed = performance.now();
  s.loading = false;
  s.matcher = new QuickOpenMatcher(quickOpenItems(root, listing, readRecentFiles(), workspace.active.path));
  // One match over the whole list now lets the script engine compile the
  // matcher before the user's first key rather than during it.
  s.matcher.rank('e', QUICK_OPEN_ROWS);
  // For the benchmarks: the listing's way from the host, and the matcher's preparation.
  performance.measure('quick-open-listing', { start: asked, end: listed });
  performance.measure('quick-open-prepare', { start: listed, end: performance.now() });
  refresh(s);
  if (s.enterPending) choose(s, s.shown[0]?.item);
}

/**
 * Opens the switcher over the sidebar's folder, or gives its field the focus
 * again when it is open. The recent files show at once; the folder's files
 * join them when its listing arrives.
 */
export function openQuickOpen(): void {
  if (open) {
    open.input.focus();
    return;
  }
  const root = sidebarRoot();
  const overlay = document.createElement('div');
  overlay.className = 'quick-open-overlay';
  const panel = document.createElement('div');
  panel.className = 'quick-open';
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', 'Быстрый переход к файлу');
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'quick-open-input';
  input.placeholder = PLACEHOLDER;
  input.spellcheck = false;
  input.autocomplete = 'off';
  input.setAttribute('role', 'combobox');
  input.setAttribute('aria-expanded', 'true');
  input.setAttribute('aria-controls', 'quick-open-list');
  const list = document.createElement('ul');
  list.className = 'quick-open-list';
  list.id = 'quick-open-list';
  list.setAttribute('role', 'listbox');
  const status = document.createElement('div');
  status.className = 'quick-open-status';
  panel.append(input, list, status);
  overlay.append(panel);

  const s: Switcher = {
    overlay,
    input,
    list,
    status,
    matcher: new QuickOpenMatcher(quickOpenItems(root, null, readRecentFiles(), workspace.active.path)),
    shown: [],
    selected: -1,
    scrolled: false,
    loading: root !== null,
    enterPending: false,
    close: () => undefined,
  };
  let removeLayer = (): void => undefined;
  const close = (): void => {
    if (open !== s) return;
    open = null;
    removeLayer();
    overlay.remove();
  };
  s.close = close;
  // Escape closes through the layer stack; the editor gets the keyboard back.
  removeLayer = registerLayer(
    () => {
      close();
      workspace.active.view?.focus();
    },
    { blocking: true },
  );
  open = s;

  input.addEventListener('input', () => refresh(s));
  list.addEventListener('scroll', () => (s.scrolled = true), { passive: true });
  input.addEventListener('keydown', (event) => onKey(s, event));
  // A press on a row keeps the focus in the field; the click opens it.
  list.addEventListener('mousedown', (event) => event.preventDefault());
  list.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const item = target?.closest<HTMLElement>('.quick-open-item');
    const index = item ? [...list.children].indexOf(item) : -1;
    if (index >= 0) choose(s, s.shown[index]?.item);
  });
  overlay.addEventListener('mousedown', (event) => {
    if (event.target === overlay) {
      event.preventDefault();
      close();
      workspace.active.view?.focus();
    }
  });

  document.body.append(overlay);
  refresh(s);
  input.focus();
  if (root !== null) void loadListing(s, root);
}

// A small notes folder the sidebar tests list, the sidebar's markup, and ways
// to read the tree back as text.

import type { Entry } from '../../../page/workspace/sidebar_tree';

export type { Entry };

// jsdom lays nothing out; the tree scrolls a focused row into view.
Element.prototype.scrollIntoView ??= () => undefined;

/** Folders written with a trailing "/", e.g. ['a/', 'a/b.md', 'x.md'] under root '/n'. */
export function folders(root: string, items: string[]): Map<string, Entry[]> {
  const listing = new Map<string, Entry[]>([[root, []]]);
  for (const item of items) {
    const is_dir = item.endsWith('/');
    const relative = is_dir ? item.slice(0, -1) : item;
    const cut = relative.lastIndexOf('/');
    const parent = cut < 0 ? root : `${root}/${relative.slice(0, cut)}`;
    const path = `${root}/${relative}`;
    const name = relative.slice(cut + 1);
    if (!listing.has(parent)) listing.set(parent, []);
    listing.get(parent)!.push({ name, path, is_dir });
    if (is_dir && !listing.has(path)) listing.set(path, []);
  }
  return listing;
}

export const entry = (path: string, is_dir = false): Entry => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  is_dir,
});

export function sidebarMarkup(): void {
  document.body.innerHTML = `
    <aside id="sidebar">
      <div id="sidebar-recent"></div>
      <div id="sidebar-filter">
        <input type="text" id="sidebar-filter-input" />
        <button type="button" id="sidebar-filter-clear" hidden>✕</button>
      </div>
      <div id="sidebar-root" hidden></div>
      <div id="sidebar-tree"></div>
    </aside>
    <div id="toast" hidden></div>`;
}

export const treeElement = () => document.getElementById('sidebar-tree')!;
export const toastText = () => {
  const toast = document.getElementById('toast')!;
  return toast.hidden ? null : toast.textContent;
};

/** The shown rows, two spaces of indent per level; hidden child lists left out. */
export function shownRows(container: Element = treeElement()): string[] {
  const lines: string[] = [];
  const walk = (list: Element, depth: number) => {
    for (const item of list.children) {
      const row = item.firstElementChild as HTMLElement;
      lines.push('  '.repeat(depth) + row.textContent);
      const child = item.querySelector(':scope > ul.tree') as HTMLElement | null;
      if (child && child.style.display !== 'none') walk(child, depth + 1);
    }
  };
  for (const list of container.querySelectorAll(':scope > ul.tree')) walk(list, 0);
  return lines;
}

/** The row of the entry at this path. */
export function rowOf(path: string): HTMLElement {
  const row = [...treeElement().querySelectorAll<HTMLElement>('[data-path]')].find(
    (candidate) => candidate.dataset.path === path,
  );
  if (!row) throw new Error(`no row for ${path}`);
  return row;
}

export function rightClick(target: Element): MouseEvent {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 30, clientY: 40 });
  target.dispatchEvent(event);
  return event;
}

/** The labels of the open context menu, dangerous ones marked with "!". */
export function menuLabels(): string[] {
  return [...document.querySelectorAll('.context-menu button')].map(
    (button) => (button.classList.contains('danger') ? '!' : '') + button.textContent,
  );
}

export function chooseMenuItem(label: string): void {
  const button = [...document.querySelectorAll<HTMLElement>('.context-menu button')].find(
    (candidate) => candidate.textContent === label,
  );
  if (!button) throw new Error(`no menu item ${label}`);
  button.click();
}

/** A promise with its resolve and reject at hand. */
export function deferred<T>(): {
  promise: Promise<T>;
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
} {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets pending promise callbacks and zero-delay timers run. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

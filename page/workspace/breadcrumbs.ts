// The breadcrumbs under the toolbar: the open document's path as a row of
// folder buttons ending in the file name. A folder button roots the sidebar
// tree at that folder.

import { workspace } from './workspace';

export interface BreadcrumbSegment {
  /** One piece of the path. */
  label: string;
  /** The path of the folder or file the piece ends at. */
  path: string;
}

export type RootSidebar = (folder: string) => unknown;

const EMPTY_TEXT = 'Нет открытого файла';
const SEPARATOR_MARK = '›';

let rootSidebar: RootSidebar = () => undefined;

/**
 * The pieces of the path between "/" and "\" separators, each with the path
 * it ends at, joined with the path's own separator ("\" if it has any, else
 * "/"). The file-system root has no segment of its own.
 */
export function breadcrumbSegments(path: string): BreadcrumbSegment[] {
  const separator = path.includes('\\') ? '\\' : '/';
  const labels = path.split(/[\\/]/).filter((label) => label !== '');
  return labels.map((label, i) => ({ label, path: separator + labels.slice(0, i + 1).join(separator) }));
}

/** Redraws the row for the path, or the empty-state text without one. */
export function renderBreadcrumbs(path: string | null): void {
  const row = document.getElementById('breadcrumbs');
  if (!row) return;
  row.replaceChildren();
  if (!path) {
    const empty = document.createElement('span');
    empty.className = 'breadcrumb-empty';
    empty.textContent = EMPTY_TEXT;
    row.append(empty);
    return;
  }
  const segments = breadcrumbSegments(path);
  segments.forEach((segment, i) => {
    if (i === segments.length - 1) {
      const current = document.createElement('span');
      current.className = 'breadcrumb-current';
      current.textContent = segment.label;
      row.append(current);
      return;
    }
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'breadcrumb-segment';
    button.textContent = segment.label;
    button.title = segment.path;
    button.addEventListener('click', () => void rootSidebar(segment.path));
    const separator = document.createElement('span');
    separator.className = 'breadcrumb-sep';
    separator.textContent = SEPARATOR_MARK;
    row.append(button, separator);
  });
}

/**
 * Start-up: renders the current path and re-renders on every document-state
 * notification. `root` is what a folder button calls: the sidebar's
 * `setSidebarRoot`, which reports its own failures.
 */
export function initBreadcrumbs(root: RootSidebar): void {
  rootSidebar = root;
  renderBreadcrumbs(workspace.active.path);
  workspace.on('state', (doc) => renderBreadcrumbs(doc.path));
}

// Following links: Ctrl+click on a link in the editor, or a click on the
// address in the link popover. Web and mail addresses go to the desktop's
// default application, never into the web view; Markdown files open in the
// editor through the ordinary open (unsaved changes are asked about first);
// "#heading" scrolls to the heading. The address of the link at the caret is
// shown at the bottom of the window.

import { TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { shell } from '../host/bridge';
import { documentFolder } from './document_folder';
import { headingAnchor, linkTarget } from './link_target';
import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';

/** What links act on: the document shown (its editor and path) and the ordinary open of a file. */
export interface LinkHost {
  shown(): { readonly view: EditorView | null; readonly path: string | null };
  open(path: string): Promise<void>;
}

const HEADING_MISSING = 'Заголовок не найден';
const UNPLACED = 'Сохраните документ, чтобы открыть ссылку';
const REFUSED = 'Такая ссылка не открывается';

let addressBox: HTMLElement | null = null;
let host: LinkHost = { shown: () => ({ view: null, path: null }), open: async () => undefined };

/**
 * Scrolls to the heading a fragment names (its anchor, with "-1", "-2"… for
 * repeated headings, or its text) and puts the caret there. False when the
 * document has no such heading.
 */
export function scrollToHeading(fragment: string): boolean {
  const view = host.shown().view;
  if (!view) return false;
  const wanted = headingAnchor(fragment);
  const seen = new Map<string, number>();
  let found = -1;
  view.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.type.name !== 'heading') return true;
    const anchor = headingAnchor(node.textContent);
    const repeat = seen.get(anchor) ?? 0;
    seen.set(anchor, repeat + 1);
    if ((repeat === 0 ? anchor : `${anchor}-${repeat}`) === wanted) found = pos;
    return false;
  });
  if (found < 0) return false;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, found + 1)));
  const dom = view.nodeDOM(found);
  if (dom instanceof HTMLElement) dom.scrollIntoView({ block: 'start' });
  view.focus();
  return true;
}

async function openExternal(address: string): Promise<void> {
  try {
    await shell.open(address);
  } catch (error) {
    showToast(errorText(error));
  }
}

/** Follows a link's address as written in the document. */
export async function followLink(href: string): Promise<void> {
  const target = linkTarget(href, await documentFolder());
  switch (target.kind) {
    case 'web':
      return openExternal(target.address);
    case 'file':
      return openExternal(target.path);
    case 'heading':
      if (!scrollToHeading(target.fragment)) showToast(`${HEADING_MISSING}: #${target.fragment}`);
      return;
    case 'document':
      // A failed open has already been shown in the toast.
      await host.open(target.path).catch(() => undefined);
      if (target.fragment !== '' && host.shown().path === target.path) scrollToHeading(target.fragment);
      return;
    case 'unplaced':
      showToast(`${UNPLACED}: ${target.path}`);
      return;
    case 'refused':
      showToast(`${REFUSED}: ${target.address}`);
      return;
  }
}

function linkAt(target: EventTarget | null, root: HTMLElement): HTMLAnchorElement | null {
  if (!(target instanceof Element)) return null;
  const link = target.closest('a[href]');
  return link instanceof HTMLAnchorElement && root.contains(link) && link.closest('.ProseMirror')
    ? link
    : null;
}

/**
 * The address of a link element as the document holds it: the element's own
 * attribute has been made safe for the web view and may differ.
 */
function documentHref(link: HTMLAnchorElement): string {
  const view = host.shown().view;
  if (view) {
    try {
      const node = view.state.doc.nodeAt(view.posAtDOM(link, 0));
      const mark = node?.marks.find((m) => m.type.name === 'link');
      if (mark) return String(mark.attrs.href ?? '');
    } catch {
      // Not a position in the document: the attribute is all there is.
    }
  }
  return link.getAttribute('href') ?? '';
}

/** The address of the link at the caret, or null. */
function caretLinkAddress(): string | null {
  const view = host.shown().view;
  if (!view || !view.hasFocus()) return null;
  const link = view.state.selection.$from.marks().find((mark) => mark.type.name === 'link');
  return link ? String(link.attrs.href ?? '') : null;
}

function showCaretLink(): void {
  if (!addressBox) return;
  const address = caretLinkAddress();
  addressBox.hidden = address === null;
  addressBox.textContent = address ?? '';
}

/** Installs link following on the editor's root and the caret's link address. */
export function initLinks(root: HTMLElement, linkHost: LinkHost): void {
  host = linkHost;
  // Capture phase: the editor would otherwise take a Ctrl+click as a selection.
  root.addEventListener(
    'mousedown',
    (event) => {
      if (event.button !== 0 || !(event.ctrlKey || event.metaKey)) return;
      const link = linkAt(event.target, root);
      if (!link) return;
      event.preventDefault();
      event.stopPropagation();
      void followLink(documentHref(link));
    },
    true,
  );
  root.addEventListener(
    'click',
    (event) => {
      if ((event.ctrlKey || event.metaKey) && linkAt(event.target, root)) {
        event.preventDefault();
        event.stopPropagation();
      }
    },
    true,
  );
  // The popover shows the address as a link of its own; it is followed here,
  // as written, and never by the web view.
  document.addEventListener(
    'click',
    (event) => {
      if (!(event.target instanceof Element)) return;
      const shown = event.target.closest('.milkdown-link-preview .link-display');
      if (!shown) return;
      event.preventDefault();
      event.stopPropagation();
      void followLink(shown.textContent ?? '');
    },
    true,
  );

  addressBox = document.createElement('div');
  addressBox.id = 'link-address';
  addressBox.hidden = true;
  document.body.append(addressBox);
  document.addEventListener('selectionchange', showCaretLink);
  root.addEventListener('focusout', () => requestAnimationFrame(showCaretLink));
}

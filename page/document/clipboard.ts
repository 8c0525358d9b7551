// Clipboard behaviour: the editor's copy and cut put clean text (blocks apart by
// an empty line, list entries on single lines) and style-free HTML on the
// clipboard; copy as Markdown, plain-text paste, and copy, cut and paste in the
// page's own text fields through the host's clipboard service.

import { DOMSerializer, type Fragment, type Node as ProseNode, type Slice } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';
import { clipboard } from '../host/bridge';
import { focusedTextField } from '../ui/focus';

const listTypes = new Set(['bullet_list', 'ordered_list']);
const hardBreakTypes = new Set(['hardbreak', 'hard_break']);

function inlineText(node: ProseNode): string {
  if (node.isText) return node.text ?? '';
  if (hardBreakTypes.has(node.type.name)) return '\n';
  return node.textContent;
}

function textblockText(node: ProseNode): string {
  let text = '';
  node.content.forEach((child) => (text += inlineText(child)));
  return text;
}

function pieces(nodes: Fragment): string[] {
  const result: string[] = [];
  let running = '';
  const closeRunning = () => {
    if (running !== '') result.push(running);
    running = '';
  };
  nodes.forEach((node) => {
    if (node.isInline) {
      running += inlineText(node);
      return;
    }
    closeRunning();
    if (node.isTextblock) {
      result.push(textblockText(node));
    } else if (listTypes.has(node.type.name)) {
      const entries = pieces(node.content).filter((piece) => piece !== '');
      if (entries.length > 0) result.push(entries.join('\n'));
    } else if (!node.isLeaf) {
      result.push(...pieces(node.content));
    }
  });
  closeRunning();
  return result;
}

/** Plain text of a slice: blocks separated by an empty line, list entries by a line break. */
export function serializePlainText(slice: Slice): string {
  return pieces(slice.content)
    .filter((piece) => piece !== '')
    .join('\n\n');
}

/** The schema's own HTML for a slice, without any `style` attribute. */
export function serializeClipboardHtml(view: EditorView, slice: Slice): string {
  const container = document.createElement('div');
  container.append(
    DOMSerializer.fromSchema(view.state.schema).serializeFragment(slice.content, { document }),
  );
  for (const element of container.querySelectorAll('[style]')) element.removeAttribute('style');
  return container.innerHTML;
}

/** Markdown of a slice of `view`'s document through the editor kit's clipboard serialiser. */
export function serializeMarkdownText(view: EditorView | null, slice: Slice): string {
  if (!view) return '';
  const serializer = view.someProp('clipboardTextSerializer');
  return serializer ? serializer(slice, view) : serializePlainText(slice);
}

let copyAsMarkdownFlag = false;

/** Fills the clipboard for a copy or cut in the editor `view`; leaves other copies alone. */
export function handleCopyCut(view: EditorView | null, event: ClipboardEvent, asMarkdown: boolean): void {
  const data = event.clipboardData;
  if (!view || !data || !view.hasFocus()) return;
  const selection = view.state.selection;
  if (selection.empty) return;
  const slice = selection.content();
  event.preventDefault();
  event.stopPropagation();
  data.setData('text/plain', asMarkdown ? serializeMarkdownText(view, slice) : serializePlainText(slice));
  data.setData('text/html', serializeClipboardHtml(view, slice));
  if (event.type === 'cut')
    view.dispatch(view.state.tr.deleteSelection().scrollIntoView().setMeta('uiEvent', 'cut'));
}

let handlersInstalled = false;

/** Installs the capture-phase copy and cut listeners once, for the editor that `view` gives. */
export function installClipboardHandlers(view: () => EditorView | null): void {
  if (handlersInstalled) return;
  handlersInstalled = true;
  const onCopyOrCut = (event: ClipboardEvent) => {
    const asMarkdown = copyAsMarkdownFlag;
    copyAsMarkdownFlag = false;
    handleCopyCut(view(), event, asMarkdown);
  };
  document.addEventListener('copy', onCopyOrCut, true);
  document.addEventListener('cut', onCopyOrCut, true);
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

/** Copies a text field's selection to the system clipboard; with `remove`, cuts it. */
export async function copyFromField(field: TextField, remove: boolean): Promise<void> {
  const start = field.selectionStart ?? 0;
  const end = field.selectionEnd ?? 0;
  if (start === end) return;
  await clipboard.writeText(field.value.slice(start, end));
  if (!remove) return;
  field.setRangeText('', start, end, 'start');
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Replaces a text field's selection with the clipboard's text. */
export async function pasteIntoField(field: TextField): Promise<void> {
  let text: string;
  try {
    text = await clipboard.readText();
  } catch {
    return;
  }
  if (!text) return;
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  field.setRangeText(text, start, end, 'end');
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Pastes the clipboard's text into the editor `view` as plain paragraphs. */
export async function pastePlainText(view: EditorView | null): Promise<void> {
  let text: string;
  try {
    text = await clipboard.readText();
  } catch {
    return;
  }
  if (!text) return;
  view?.pasteText(text);
}

function ignoreFailure(work: Promise<unknown>): void {
  void work.catch(() => undefined);
}

/** The `copy` command, in a focused text field or else the editor `view`. */
export function copySelection(view: EditorView | null): void {
  const field = focusedTextField();
  if (field) return ignoreFailure(copyFromField(field, false));
  view?.focus();
  document.execCommand('copy');
}

/** The `cut` command, in a focused text field or else the editor `view`. */
export function cutSelection(view: EditorView | null): void {
  const field = focusedTextField();
  if (field) return ignoreFailure(copyFromField(field, true));
  view?.focus();
  document.execCommand('cut');
}

/**
 * The `paste` command: the clipboard's text into a focused text field; into
 * the editor the web view's own paste, rich content included, as Ctrl+V
 * gives it, whatever the keyboard layout or the way the command was started.
 * Plain text only when the web view refuses to paste.
 */
export function pasteClipboard(view: EditorView | null): void {
  const field = focusedTextField();
  if (field) return ignoreFailure(pasteIntoField(field));
  view?.focus();
  if (!document.execCommand('paste')) ignoreFailure(pastePlainText(view));
}

/** The `copyAsMarkdown` command: copies the selection of the editor `view` as Markdown text. */
export function copyAsMarkdown(view: EditorView | null): void {
  if (!view || view.state.selection.empty) return;
  view.focus();
  copyAsMarkdownFlag = true;
  try {
    document.execCommand('copy');
  } finally {
    copyAsMarkdownFlag = false;
  }
}

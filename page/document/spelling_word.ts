// A right-click on a word of the editor selects that word. The web view's
// spelling items act on the selected text: with only a caret, "add to
// dictionary" and "ignore" would act on nothing (the suggestions find the
// word themselves). Text that is not checked, and a selection that the click
// falls into, are left as they are.

const WORD_CHAR = /[\p{L}\p{M}\p{N}]/u;
/** Joins two parts of one word: don't, l’été. */
const JOINER = /^['’]$/u;

function isWordChar(text: string, at: number): boolean {
  if (at < 0 || at >= text.length) return false;
  if (WORD_CHAR.test(text[at])) return true;
  return JOINER.test(text[at]) && WORD_CHAR.test(text[at - 1] ?? '') && WORD_CHAR.test(text[at + 1] ?? '');
}

/**
 * The word of `text` that touches `offset` (the characters on either side of
 * it count) as [start, end), or null when neither side is a word character.
 */
export function wordAround(text: string, offset: number): [number, number] | null {
  let start = offset;
  if (!isWordChar(text, start)) start -= 1;
  if (!isWordChar(text, start)) return null;
  while (isWordChar(text, start - 1)) start -= 1;
  let end = start;
  while (isWordChar(text, end)) end += 1;
  return [start, end];
}

function checkedText(node: Node): boolean {
  const element = node.parentElement;
  if (!element?.isContentEditable) return false;
  return element.closest('[spellcheck]')?.getAttribute('spellcheck') !== 'false';
}

function contains(range: Range, x: number, y: number): boolean {
  return [...range.getClientRects()].some((r) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom);
}

function selectWordAt(x: number, y: number): void {
  const selection = window.getSelection();
  if (!selection) return;
  if (!selection.isCollapsed && selection.rangeCount > 0 && contains(selection.getRangeAt(0), x, y)) return;
  const caret = document.caretRangeFromPoint(x, y);
  const node = caret?.startContainer;
  if (!(node instanceof Text) || !checkedText(node)) return;
  const word = wordAround(node.data, caret!.startOffset);
  if (!word) return;
  const range = document.createRange();
  range.setStart(node, word[0]);
  range.setEnd(node, word[1]);
  if (!contains(range, x, y)) return;
  selection.removeAllRanges();
  selection.addRange(range);
}

/** Installs the word selection for right-clicks inside `root`. */
export function installWordSelection(root: HTMLElement): void {
  root.addEventListener('contextmenu', (event) => {
    if (!event.defaultPrevented) selectWordAt(event.clientX, event.clientY);
  });
}

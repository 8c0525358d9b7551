// Where the keyboard focus is: a text field of the page, a code block's code
// editor, or elsewhere (the editor, a button, nothing).

const textInputTypes = new Set(['text', 'search', 'url', 'tel', 'password']);

function isTextField(element: Element | null): element is HTMLInputElement | HTMLTextAreaElement {
  if (element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLInputElement && textInputTypes.has(element.type);
}

/** The focused single-line input or text area, if any. */
export function focusedTextField(): HTMLInputElement | HTMLTextAreaElement | null {
  const element = document.activeElement;
  return isTextField(element) ? element : null;
}

/** True when focus is inside a code block's code editor and not in a text field. */
export function focusInCodeBlock(): boolean {
  const element = document.activeElement;
  return !!element && !isTextField(element) && element.closest('.cm-editor') !== null;
}

/** True when a text field or a code block's code editor holds the focus. */
export function focusInFieldOrCodeBlock(): boolean {
  return focusedTextField() !== null || focusInCodeBlock();
}

// The document-wide key handler: maps a key press to its command table entry
// and decides whether the page runs it or leaves the key to the focused element.

import { hasBlockingLayer } from '../ui/layers';
import { commandForKey } from './accelerators';
import { focusInCodeBlock, focusInFieldOrCodeBlock, focusedTextField } from '../ui/focus';
import { runCommand, type CommandEntry } from './commands';

/** Under a blocking layer only Escape, and field-friendly entries in a focused text field, may run. */
export function passesBlockingRule(entry: CommandEntry): boolean {
  if (entry.id === 'escape' || !hasBlockingLayer()) return true;
  return !!entry.allowedInBlockingLayer && focusedTextField() !== null;
}

/** Keys that the web view or a code block's own editor handles better than the page. */
export function leavesKeyToNative(entry: CommandEntry, event: Pick<KeyboardEvent, 'key'>): boolean {
  if (entry.id === 'paste' && event.key.toLowerCase() === 'v') return true;
  const clipboardCommand = entry.id === 'cut' || entry.id === 'copy' || entry.id === 'paste';
  return clipboardCommand && focusInCodeBlock();
}

export function handleDocumentKey(event: KeyboardEvent): void {
  const entry = commandForKey(event);
  if (!entry) return;
  if (!passesBlockingRule(entry)) return;
  if (entry.scope === 'editor' && focusInFieldOrCodeBlock()) return;
  if (leavesKeyToNative(entry, event)) return;
  event.preventDefault();
  runCommand(entry.id);
}

let installed = false;

/** Installs the handler once, in the capture phase, after the menu bar's own. */
export function installKeyboardHook(): void {
  if (installed) return;
  installed = true;
  document.addEventListener('keydown', handleDocumentKey, true);
}

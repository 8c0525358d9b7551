// Starts a command table entry by id, wherever the command came from: a key,
// a menu, a toolbar button.

import { focusInFieldOrCodeBlock } from '../ui/focus';
import { findCommandById } from './command_table';
import { focusEditor } from './editor_focus';

/** Runs the entry with this id, then gives focus back to the editor unless it keeps it. */
export function runCommand(id: string): void {
  const entry = findCommandById(id);
  if (!entry?.run) return;
  entry.run();
  if (!entry.keepsFocus && !focusInFieldOrCodeBlock()) focusEditor();
}

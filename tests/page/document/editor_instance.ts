// One document editor in jsdom, as a document builds it: its first, empty
// instance in `root`, the reports of its pauses going to `onReport`.

import type { DirtyCallback, DocumentEditor } from '../../../page/document/editor';

/** Builds the editor from the editor module as the test's module registry has it now. */
export async function startEditor(
  root: HTMLElement,
  onReport: DirtyCallback = () => undefined,
): Promise<DocumentEditor> {
  const { DocumentEditor } = await import('../../../page/document/editor');
  const editor = new DocumentEditor(root, { onReport });
  await editor.ensure();
  return editor;
}

// The sidebar follows the document: each document from another folder roots
// the tree at its folder. The folder compared against is the one this hook
// last rooted at, never what the tree shows now (the user may have rooted it
// elsewhere since).

import { path as hostPath } from '../bridge';
import type { DocumentState } from '../document/document_state';

/** Makes the document-state listener; `root` is the sidebar's `setSidebarRoot`. */
export function rootSidebarAtDocumentFolder(
  root: (folder: string) => Promise<void>,
): (state: DocumentState) => void {
  let lastRootedFolder: string | null = null;
  return (state) => {
    const current = state.currentPath;
    if (current === null) return;
    void (async () => {
      try {
        const folder = await hostPath.dirname(current);
        // Compared after the lookup, so quick notifications root once per folder.
        if (folder === lastRootedFolder) return;
        lastRootedFolder = folder;
        await root(folder);
      } catch {
        // The sidebar reports its own failures; a failed lookup changes nothing.
      }
    })();
  };
}

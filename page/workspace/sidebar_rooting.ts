// The sidebar follows the document. A document that lies inside the tree the
// sidebar shows is revealed there: the folders down to it open and its row is
// marked, and the user's root stays. A document outside the shown tree roots
// the tree at its folder, unless that folder is the one this hook rooted at
// last (the user may have rooted the tree elsewhere since, on purpose).

import { path as hostPath } from '../host/bridge';
import type { DocumentState } from './workspace';
import { pathBelow } from '../util/paths';

/** What the hook needs of the sidebar. */
export interface FollowedSidebar {
  /** Roots the tree at the folder and shows it. */
  setRoot(folder: string): Promise<void>;
  /** The folder the tree shows, or null before one is chosen. */
  shownRoot(): string | null;
  /** Opens the folders down to the file, marks its row and scrolls it into view. */
  reveal(path: string): Promise<void>;
}

/** Makes the document-state listener; `rootedBefore` counts as the folder it rooted at last. */
export function rootSidebarAtDocumentFolder(
  sidebar: FollowedSidebar,
  rootedBefore: string | null = null,
): (state: DocumentState) => void {
  let lastRootedFolder: string | null = rootedBefore;
  let lastRevealedPath: string | null = null;
  return (state) => {
    const current = state.currentPath;
    if (current === null) {
      lastRevealedPath = null;
      return;
    }
    void (async () => {
      try {
        const folder = await hostPath.dirname(current);
        const shown = sidebar.shownRoot();
        if (shown !== null && pathBelow(current, shown) !== null) {
          // Saves and dirty changes notify too; only a newly adopted path is revealed.
          if (current === lastRevealedPath) return;
          lastRevealedPath = current;
          await sidebar.reveal(current);
          return;
        }
        lastRevealedPath = null;
        // Compared after the lookup, so quick notifications root once per folder.
        if (folder === lastRootedFolder) return;
        lastRootedFolder = folder;
        await sidebar.setRoot(folder);
      } catch {
        // The sidebar reports its own failures; a failed lookup changes nothing.
      }
    })();
  };
}

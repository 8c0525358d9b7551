// The folder of the open document, against which its relative pictures and
// links resolve.

import { path as hostPath } from '../host/bridge';
import { documentState } from './document_state';
import { folderOf } from './picture_address';

/** The absolute folder of the open document, or null while it is untitled. */
export async function documentFolder(): Promise<string | null> {
  const current = documentState.currentPath;
  if (current === null) return null;
  // A path typed on the command line is relative to the host's working folder.
  if (current.startsWith('/')) return folderOf(current);
  return hostPath.dirname(current);
}

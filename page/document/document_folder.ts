// The folder of the open document, against which its relative pictures and
// links resolve.

import { path as hostPath } from '../host/bridge';
import { folderOf } from './picture_address';

let documentPath: () => string | null = () => null;

/** Start-up: where the path of the document shown comes from. */
export function setDocumentPathSource(source: () => string | null): void {
  documentPath = source;
}

/** The absolute folder of the document shown, or null while it is untitled. */
export async function documentFolder(): Promise<string | null> {
  const current = documentPath();
  if (current === null) return null;
  // A path typed on the command line is relative to the host's working folder.
  if (current.startsWith('/')) return folderOf(current);
  return hostPath.dirname(current);
}

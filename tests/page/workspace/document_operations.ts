// The document operations that commands start, watched: each is a spy that
// does nothing and reports success, in place of the real open, save and close.

import { vi } from 'vitest';
import { OpenDocument } from '../../../page/document/open_document';
import { workspace } from '../../../page/workspace/workspace';

export function watchDocumentOperations() {
  return {
    openWithDialog: vi.spyOn(workspace, 'openWithDialog').mockResolvedValue(undefined),
    closeDocument: vi.spyOn(workspace, 'close').mockResolvedValue(true),
    guardUnsaved: vi.spyOn(workspace, 'guardUnsaved').mockResolvedValue(true),
    saveDocument: vi.spyOn(OpenDocument.prototype, 'save').mockResolvedValue(true),
    saveDocumentAs: vi.spyOn(OpenDocument.prototype, 'saveAs').mockResolvedValue(true),
  };
}

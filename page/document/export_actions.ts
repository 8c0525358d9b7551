// The export and print commands as the menus and shortcuts start them. The
// exporters (with the Markdown renderer and the formula typesetter they bring)
// are fetched the first time one of them runs: most sessions never export, and
// the page starts without them.

import type { ExportedDocument } from './export';
import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';

type Exporters = typeof import('./export');

let loading: Promise<Exporters> | null = null;
let loaded: Exporters | null = null;

/** Fetches the exporters (once); a failed fetch is tried again by the next call. */
export function loadExporters(): Promise<Exporters> {
  loading ??= import('./export').then(
    (module) => (loaded = module),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/**
 * Runs `work` with the exporters: at once when they are in (a print then
 * opens within the user's action), else once they have arrived. A failure
 * to fetch them is shown in the toast.
 */
async function withExporters(work: (exporters: Exporters) => Promise<void>): Promise<void> {
  if (loaded) return work(loaded);
  let exporters: Exporters;
  try {
    exporters = await loadExporters();
  } catch (error) {
    showToast(errorText(error));
    return;
  }
  await work(exporters);
}

/** Asks for a file and writes the document there as standalone HTML. */
export function exportHtml(doc: ExportedDocument): Promise<void> {
  return withExporters((loaded) => loaded.exportHtml(doc));
}

/** Fills the print view and opens the print dialog. */
export function printDocument(doc: ExportedDocument): Promise<void> {
  return withExporters((loaded) => loaded.printDocument(doc));
}

/** Asks for a file and has the host convert the document into it with pandoc. */
export function exportWithPandoc(doc: ExportedDocument, format: string): Promise<void> {
  return withExporters((loaded) => loaded.exportWithPandoc(doc, format));
}

// Getting the document out of the editor: a standalone HTML file, the print
// view that the web view prints (on paper or as PDF), and Word, OpenDocument or
// Rich Text files converted by the host through pandoc. Every export takes the
// complete text, front-matter block included, and leaves the document state as
// it was.

import MarkdownIt from 'markdown-it';
import { beforeNativeDialog, invoke, printing, type FileFilter } from '../host/bridge';
import { useFormulas } from './export_math';
import { embedLocalPictures } from './export_pictures';
import { displayAddress } from './pictures';
import { chooseSavePath, suggestedPath } from './save_target';
import { showToast } from '../ui/toast';
import { errorText } from '../util/error_text';
import { escapeHtml } from '../util/html';

// Raw HTML in the text is shown as text, bare web addresses become links.
// markdown-it's own link check stays in place: it drops javascript:, vbscript:,
// file: and non-image data: addresses.
const renderer = new MarkdownIt('default', { html: false, linkify: true });
// Formulas are rendered as MathML.
useFormulas(renderer);
// Pictures are embedded as data addresses; an SVG one is as safe as the other
// types inside an image element.
const validateLink = renderer.validateLink.bind(renderer);
renderer.validateLink = (url) => validateLink(url) || /^data:image\/svg\+xml[;,]/i.test(url.trim());

/** The style sheet of exported HTML files and of the print view. */
export const EXPORT_STYLESHEET = `
  body { font-family: Georgia, "Times New Roman", serif; max-width: 760px; margin: 40px auto;
    padding: 0 20px; line-height: 1.6; color: #222; }
  h1, h2, h3, h4 { font-family: system-ui, sans-serif; line-height: 1.25; }
  pre { background: #f5f5f5; padding: 12px; border-radius: 6px; overflow-x: auto; }
  code { background: #f5f5f5; padding: 1px 4px; border-radius: 3px; font-size: .92em; }
  pre code { background: none; padding: 0; }
  blockquote { border-left: 3px solid #ccc; margin-left: 0; padding-left: 14px; color: #555; }
  table { border-collapse: collapse; }
  th, td { border: 1px solid #ccc; padding: 5px 10px; }
  img { max-width: 100%; }
`;

export type PandocFormat = 'docx' | 'odt' | 'rtf';

/** The save-dialog filter offered for each pandoc format. */
export const PANDOC_FILTERS: Readonly<Record<PandocFormat, FileFilter>> = {
  docx: { name: 'Word', extensions: ['docx'] },
  odt: { name: 'OpenDocument', extensions: ['odt'] },
  rtf: { name: 'Rich Text', extensions: ['rtf'] },
};

const HTML_FILTER: FileFilter = { name: 'HTML', extensions: ['html'] };

/** The Markdown as HTML, the way the export and the print view show it. */
export function renderMarkdown(markdown: string): string {
  return renderer.render(markdown);
}

/** The title's text for the exported page's <title>: single quotes stay. */
export function htmlEscapeTitle(text: string): string {
  return escapeHtml(text, { apostrophes: false });
}

/** The last segment of the current path, "Untitled" without one (empty for a path ending in a separator). */
export function exportTitle(path: string | null): string {
  if (path === null) return 'Untitled';
  return path.split(/[/\\]/).pop() ?? '';
}

/** The standalone HTML document, line by line, with no line feed after the last. */
export function buildHtmlDocument(markdown: string, title: string): string {
  return [
    '<!doctype html>',
    '<html>',
    '<head>',
    '<meta charset="utf-8">',
    `<title>${htmlEscapeTitle(title)}</title>`,
    `<style>${EXPORT_STYLESHEET}</style>`,
    '</head>',
    '<body>',
    renderMarkdown(markdown),
    '</body>',
    '</html>',
  ].join('\n');
}

/** The document exported: its path and its complete Markdown at the moment it is written. */
export interface ExportedDocument {
  readonly path: string | null;
  readonly editor: { fullMarkdown(): string };
}

/** Asks for a file and writes the document there as standalone HTML. */
export async function exportHtml(doc: ExportedDocument): Promise<void> {
  try {
    const path = await chooseSavePath({ filters: [HTML_FILTER] }, 'html', suggestedPath(doc.path, 'html'));
    if (!path) return;
    const markdown = await embedLocalPictures(doc.editor.fullMarkdown());
    await invoke('save_file', { path, content: buildHtmlDocument(markdown, exportTitle(doc.path)) });
    showToast(`Exported: ${path}`);
  } catch (error) {
    showToast(errorText(error));
  }
}

/**
 * Fills the print view and opens the print dialog, once the view's pictures
 * (shown through the page's picture addresses) are in and the page has drawn
 * itself; the view is emptied once printing ends. The page stands still while
 * the dialog is up, so a menu closed to choose this is drawn closed first.
 */
export async function printDocument(doc: ExportedDocument): Promise<void> {
  const view = document.getElementById('print-view');
  if (!view) return;
  // The sheet styles the page's body, so it holds for print media only: the
  // web view reports no end of printing when the user cancels its dialog, and
  // the filled view must not restyle the application on screen meanwhile.
  view.innerHTML = `<style>@media print {${EXPORT_STYLESHEET}}</style>${renderMarkdown(doc.editor.fullMarkdown())}`;
  window.addEventListener(
    'afterprint',
    () => {
      view.innerHTML = '';
    },
    { once: true },
  );
  await Promise.all(
    [...view.querySelectorAll('img')].map(async (img) => {
      img.src = await displayAddress(img.getAttribute('src') ?? '');
      await img.decode().catch(() => undefined);
    }),
  );
  // Printing to a file offers the document's name and folder, as an export does.
  await printing.suggestFile(suggestedPath(doc.path, 'pdf')).catch(() => undefined);
  await beforeNativeDialog();
  window.print();
}

/** Asks for a file and has the host convert the document into it with pandoc. */
export async function exportWithPandoc(doc: ExportedDocument, format: string): Promise<void> {
  try {
    const filter = (PANDOC_FILTERS as Record<string, FileFilter | undefined>)[format];
    const outPath = await chooseSavePath(
      { filters: filter ? [filter] : [] },
      format,
      suggestedPath(doc.path, format),
    );
    if (!outPath) return;
    // The document's path lets the host find the pictures it names beside it.
    const result = await invoke<string>('export_pandoc', {
      markdown: doc.editor.fullMarkdown(),
      format,
      outPath,
      docPath: doc.path,
    });
    showToast(`Exported: ${result}`);
  } catch (error) {
    showToast(errorText(error));
  }
}

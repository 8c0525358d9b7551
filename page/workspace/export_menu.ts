// The toolbar's export list: the button opens and closes the dropdown, a click
// anywhere outside the export menu closes it, and so does a native dialog
// coming up; each format button starts its export. The dropdown is not a
// layer: Escape leaves it alone.

import { NATIVE_DIALOG_EVENT } from '../host/bridge';
import { exportHtml, exportWithPandoc } from '../document/export_actions';
import { runCommand } from './commands';
import { workspace } from './workspace';

/** Runs the export that a dropdown button's `data-format` names. */
function startExport(format: string): void {
  if (format === 'html') void exportHtml(workspace.active);
  else if (format === 'pdf') runCommand('print');
  else void exportWithPandoc(workspace.active, format);
}

/** Wires `btn-export` and `export-dropdown`; does nothing when the toolbar lacks them. */
export function initExportMenu(): void {
  const button = document.getElementById('btn-export');
  const dropdown = document.getElementById('export-dropdown');
  if (!button || !dropdown) return;

  button.addEventListener('click', () => {
    dropdown.hidden = !dropdown.hidden;
  });

  // Seen in the capture phase, so a handler that stops the click cannot keep the list open.
  document.addEventListener(
    'click',
    (event) => {
      const target = event.target;
      if (!(target instanceof Element) || target.closest('.export-menu') === null) dropdown.hidden = true;
    },
    true,
  );

  // A native dialog comes up over the page: the list does not stay drawn behind it.
  window.addEventListener(NATIVE_DIALOG_EVENT, () => {
    dropdown.hidden = true;
  });

  dropdown.addEventListener('click', (event) => {
    const target = event.target;
    const item = target instanceof Element ? target.closest<HTMLElement>('button[data-format]') : null;
    if (!item || !dropdown.contains(item)) return;
    dropdown.hidden = true;
    startExport(item.dataset.format ?? '');
  });
}

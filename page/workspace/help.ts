// The keyboard-shortcuts help, generated from the command table, the About box,
// and the blocking information dialog that shows both.

import { app } from '../host/bridge';
import { registerLayer } from '../ui/layers';
import { escapeHtml } from '../util/html';
import { commandLabel, sectionTitles, type CommandEntry, type Section } from './command_entry';

export interface ShortcutRow {
  section: Section;
  label: string;
  accels: string;
}

/** The table the help lists; the page hands it in as it starts. */
let helpTable: readonly CommandEntry[] = [];

export function setHelpCommands(table: readonly CommandEntry[]): void {
  helpTable = table;
}

/** One row per listed entry that has at least one accelerator, in table order. */
export function shortcutRows(table: readonly CommandEntry[] = helpTable): ShortcutRow[] {
  const rows: ShortcutRow[] = [];
  for (const entry of table) {
    if (!entry.section) continue;
    const accels = [...entry.accels, ...(entry.displayAccels ?? [])];
    if (accels.length === 0) continue;
    rows.push({ section: entry.section, label: commandLabel(entry), accels: accels.join(', ') });
  }
  return rows;
}

/** The help dialog's markup; every text is escaped. */
export function shortcutsHelpHtml(rows: readonly ShortcutRow[] = shortcutRows()): string {
  let html = '<h2>Горячие клавиши</h2>';
  for (const [section, title] of sectionTitles) {
    const inSection = rows.filter((row) => row.section === section);
    if (inSection.length === 0) continue;
    html += `<h3>${escapeHtml(title)}</h3><table class="shortcuts-table">`;
    for (const row of inSection) {
      html += `<tr><td>${escapeHtml(row.label)}</td><td>${escapeHtml(row.accels)}</td></tr>`;
    }
    html += '</table>';
  }
  return html;
}

export function showShortcutsHelp(): void {
  showInfoDialog(shortcutsHelpHtml());
}

/** Shows the program's name and the version the host reports; nothing if it cannot. */
export function showAbout(): void {
  app.getVersion().then(
    (version) => showInfoDialog(`<h2>Quiltpad</h2><p>Версия ${escapeHtml(String(version))}</p>`),
    () => undefined,
  );
}

/** A blocking dialog with the given markup and a "Закрыть" button. */
export function showInfoDialog(html: string): void {
  const overlay = document.createElement('div');
  overlay.className = 'modal-overlay';
  const dialog = document.createElement('div');
  dialog.className = 'modal help-modal';
  dialog.tabIndex = -1;
  // The markup is built by this module from escaped texts only.
  dialog.innerHTML = html;
  const buttons = document.createElement('div');
  buttons.className = 'modal-buttons';
  const close = document.createElement('button');
  close.type = 'button';
  close.dataset.choice = 'close';
  close.textContent = 'Закрыть';
  buttons.append(close);
  dialog.append(buttons);
  overlay.append(dialog);

  const removeLayer = registerLayer(() => overlay.remove(), { blocking: true });
  overlay.addEventListener('click', (event) => {
    if (event.target instanceof Element && event.target.closest('[data-choice]')) {
      removeLayer();
      overlay.remove();
    }
  });

  document.body.append(overlay);
  dialog.focus();
  dialog.scrollTop = 0;
}

// The shape of a command table entry and the menus that list entries.

export type Section = 'file' | 'edit' | 'view' | 'format' | 'help';

/** The menus in menu-bar order, with their titles (also the help's headings). */
export const sectionTitles: ReadonlyArray<readonly [Section, string]> = [
  ['file', 'Файл'],
  ['edit', 'Правка'],
  ['view', 'Вид'],
  ['format', 'Формат'],
  ['help', 'Справка'],
];

export interface CommandEntry {
  /** Unique across the table, submenu entries included. */
  readonly id: string;
  /** Menu and help text; a function is evaluated each time it is shown. */
  readonly label: string | (() => string);
  /** The menu listing the entry; none keeps it out of menus and the help. */
  readonly section?: Section;
  /** Combinations the key handler binds, in order of preference. */
  readonly accels: readonly string[];
  /** Its submenu is read afresh each time the menu holding it opens. */
  readonly liveSubmenu?: boolean;
  /** Combinations only shown, because the editor binds them itself. */
  readonly displayAccels?: readonly string[];
  /** `editor` entries yield their keys to text fields and code blocks. */
  readonly scope: 'app' | 'editor';
  /** May run from the keyboard under a blocking layer when a text field has focus. */
  readonly allowedInBlockingLayer?: boolean;
  /** After running, focus stays where the action put it. */
  readonly keepsFocus?: boolean;
  readonly submenu?: readonly CommandEntry[];
  readonly separatorBefore?: boolean;
  /** Starts the action; returns without waiting for asynchronous work. */
  readonly run?: () => void;
}

export function commandLabel(entry: CommandEntry): string {
  return typeof entry.label === 'function' ? entry.label() : entry.label;
}

/**
 * Starts asynchronous work from a command. The operations report their own
 * failures in the toast; a rejection that reaches here has been shown already.
 */
export function launch(work: () => Promise<unknown>): void {
  void work().catch(() => undefined);
}

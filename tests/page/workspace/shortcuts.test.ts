import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../../page/workspace/commands', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../../page/workspace/commands')>();
  return { ...actual, runCommand: vi.fn() };
});

import { closeTopLayer, registerLayer } from '../../../page/ui/layers';
import { commandLabel, commandTable, runCommand } from '../../../page/workspace/commands';
import { shortcutRows } from '../../../page/workspace/help';
import { handleDocumentKey } from '../../../page/workspace/keyboard';

const ran = vi.mocked(runCommand);

/** The key codes of the key names used below, as a keyboard reports them. */
const CODES: Record<string, string> = {
  '=': 'Equal',
  '-': 'Minus',
  '\\': 'Backslash',
  Esc: 'Escape',
  'Num+': 'NumpadAdd',
  'Num-': 'NumpadSubtract',
  Num0: 'Numpad0',
};

/** A key press of a combination written as in the menus ("Ctrl+Shift+S"), under a layout typing "ж". */
function keyDown(combination: string): KeyboardEvent {
  const parts = combination.endsWith('++')
    ? [...combination.slice(0, -2).split('+'), '+']
    : combination.split('+');
  const name = combination.endsWith('Num+') ? 'Num+' : parts[parts.length - 1];
  const code =
    CODES[name] ?? (/^[A-Z]$/.test(name) ? `Key${name}` : /^[0-9]$/.test(name) ? `Digit${name}` : name);
  return new KeyboardEvent('keydown', {
    code,
    key: 'ж',
    ctrlKey: parts.includes('Ctrl'),
    shiftKey: parts.includes('Shift'),
    altKey: parts.includes('Alt'),
    bubbles: true,
    cancelable: true,
  });
}

/** What the page does with the key: the ids of the commands it ran, and whether it took the key. */
function press(combination: string): { ran: string[]; taken: boolean } {
  ran.mockClear();
  const event = keyDown(combination);
  handleDocumentKey(event);
  return { ran: ran.mock.calls.map(([id]) => id), taken: event.defaultPrevented };
}

/**
 * Every combination the page binds, the command it runs, and whether it runs
 * from a text field (commands of the text leave their keys to the field).
 */
const SHORTCUTS: [combination: string, command: string, fromTextField: boolean][] = [
  ['Ctrl+N', 'new', true],
  ['Ctrl+O', 'open', true],
  ['Ctrl+Shift+O', 'openFolder', true],
  ['Ctrl+Shift+P', 'quickOpen', true],
  ['Ctrl+S', 'save', true],
  ['Ctrl+Shift+S', 'saveAs', true],
  ['Ctrl+P', 'print', true],
  ['Ctrl+W', 'closeFile', true],
  ['Ctrl+Q', 'quit', true],
  ['Ctrl+Z', 'undo', false],
  ['Ctrl+Y', 'redo', false],
  ['Ctrl+Shift+Z', 'redo', false],
  ['Ctrl+X', 'cut', true],
  ['Ctrl+C', 'copy', true],
  ['Ctrl+V', 'paste', true],
  ['Ctrl+Shift+V', 'pastePlain', false],
  ['Ctrl+Shift+C', 'copyAsMarkdown', false],
  ['Ctrl+A', 'selectAll', false],
  ['Ctrl+F', 'find', true],
  ['Ctrl+H', 'replace', true],
  ['F3', 'findNext', true],
  ['Shift+F3', 'findPrev', true],
  ['Ctrl+Shift+F', 'findInFolder', true],
  ['Ctrl+=', 'zoomIn', true],
  ['Ctrl+Shift+=', 'zoomIn', true],
  ['Ctrl+Num+', 'zoomIn', true],
  ['Ctrl+-', 'zoomOut', true],
  ['Ctrl+Num-', 'zoomOut', true],
  ['Ctrl+0', 'zoomReset', true],
  ['Ctrl+Num0', 'zoomReset', true],
  ['Ctrl+\\', 'toggleSidebar', true],
  ['Ctrl+Shift+E', 'focusSidebar', true],
  ['Ctrl+Shift+L', 'toggleOutline', true],
  ['F11', 'toggleFullscreen', true],
  ['Ctrl+B', 'bold', false],
  ['Ctrl+I', 'italic', false],
  ['Ctrl+Shift+X', 'strike', false],
  ['Ctrl+Alt+X', 'strike', false],
  ['Ctrl+E', 'code', false],
  ['Ctrl+K', 'link', false],
  ['Ctrl+1', 'heading1', false],
  ['Ctrl+2', 'heading2', false],
  ['Ctrl+3', 'heading3', false],
  ['Ctrl+4', 'heading4', false],
  ['Ctrl+5', 'heading5', false],
  ['Ctrl+6', 'heading6', false],
  ['Ctrl+Shift+8', 'bulletList', false],
  ['Ctrl+Shift+7', 'orderedList', false],
  ['Ctrl+Shift+B', 'blockquote', false],
  ['Ctrl+Alt+C', 'codeBlock', false],
  ['Ctrl+BracketRight', 'indentMore', false],
  ['Ctrl+BracketLeft', 'indentLess', false],
  ['F1', 'shortcutsHelp', true],
  ['Esc', 'escape', true],
];

/** The commands whose keys still work in a prompt's text field. */
const IN_PROMPT_FIELDS = new Set(['cut', 'copy', 'paste', 'escape']);

let field: HTMLInputElement | null = null;

function focusTextField(): void {
  field = Object.assign(document.createElement('input'), { type: 'text' });
  document.body.append(field);
  field.focus();
}

beforeEach(() => ran.mockClear());

afterEach(() => {
  while (closeTopLayer());
  field?.remove();
  field = null;
});

describe('the keys of the commands', () => {
  it.each(SHORTCUTS)('%s runs %s and takes the key', (combination, command) => {
    expect(press(combination)).toEqual({ ran: [command], taken: true });
  });

  it.each(SHORTCUTS)('%s in a text field runs %s: %s', (combination, command, fromTextField) => {
    focusTextField();
    expect(press(combination)).toEqual(
      fromTextField ? { ran: [command], taken: true } : { ran: [], taken: false },
    );
  });

  it.each(SHORTCUTS)(
    '%s in the text field of a prompt runs %s only if the field needs it',
    (combination, command) => {
      registerLayer(() => undefined, { blocking: true });
      focusTextField();
      expect(press(combination).ran).toEqual(IN_PROMPT_FIELDS.has(command) ? [command] : []);
    },
  );

  it('binds nothing else', () => {
    const bound = commandTable.flatMap((entry) => entry.accels.map((accel) => `${accel} ${entry.id}`));
    expect(bound.sort()).toEqual(
      SHORTCUTS.map(([combination, command]) => `${combination} ${command}`).sort(),
    );
  });

  it('every shortcut the help shows for a key of the page runs the command of its row', () => {
    const byLabel = new Map(commandTable.map((entry) => [commandLabel(entry), entry]));
    let pressed = 0;
    for (const row of shortcutRows(commandTable)) {
      const entry = byLabel.get(row.label)!;
      for (const combination of row.accels.split(', ')) {
        // Shown-only combinations are the editor's own keys, which the page never sees.
        if (entry.displayAccels?.includes(combination)) continue;
        expect(press(combination).ran, `${row.label}: ${combination}`).toEqual([entry.id]);
        pressed++;
      }
    }
    expect(pressed).toBeGreaterThan(40);
  });
});

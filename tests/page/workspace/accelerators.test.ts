import { describe, expect, it } from 'vitest';
import {
  buildKeyBindings,
  commandForKey,
  keyBindings,
  matchesAccelerator,
  parseAccelerator,
  type KeyPress,
} from '../../../page/workspace/accelerators';
import { commandTable, type CommandEntry } from '../../../page/workspace/commands';

function press(code: string, mods: Partial<Omit<KeyPress, 'code'>> = {}): KeyPress {
  return { code, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods };
}

describe('parseAccelerator', () => {
  it.each([
    ['Ctrl+S', 'KeyS', true, false, false],
    ['Ctrl+Shift+O', 'KeyO', true, true, false],
    ['Ctrl+-', 'Minus', true, false, false],
    ['Ctrl+=', 'Equal', true, false, false],
    ['Ctrl+Shift+=', 'Equal', true, true, false],
    ['Ctrl+Num-', 'NumpadSubtract', true, false, false],
    ['Ctrl+Num+', 'NumpadAdd', true, false, false],
    ['ctrl+NUM+', 'NumpadAdd', true, false, false],
    ['Num+', 'NumpadAdd', false, false, false],
    ['Ctrl+Num0', 'Numpad0', true, false, false],
    ['Ctrl+\\', 'Backslash', true, false, false],
    ['Ctrl+[', 'BracketLeft', true, false, false],
    ['Ctrl+BracketRight', 'BracketRight', true, false, false],
    ['Ctrl+bracketleft', 'BracketLeft', true, false, false],
    ['Esc', 'Escape', false, false, false],
    ['Shift+F3', 'F3', false, true, false],
    ['F1', 'F1', false, false, false],
    ['F12', 'F12', false, false, false],
    ['Tab', 'Tab', false, false, false],
    ['Shift+Tab', 'Tab', false, true, false],
    ['Ctrl+Alt+1', 'Digit1', true, false, true],
    ['Ctrl+0', 'Digit0', true, false, false],
    ['alt+ctrl+x', 'KeyX', true, false, true],
    [' Ctrl + Shift + z ', 'KeyZ', true, true, false],
    ['Ctrl++Shift+S', 'KeyS', true, true, false],
  ])('%j gives %s', (text, code, ctrl, shift, alt) => {
    expect(parseAccelerator(text)).toEqual({ code, ctrl, shift, alt });
  });

  it.each([
    ['Meta+S', 'Неизвестный модификатор в сочетании: Meta'],
    ['Ctrl+ Super +S', 'Неизвестный модификатор в сочетании: Super'],
    ['Cmd+Num+', 'Неизвестный модификатор в сочетании: Cmd'],
    ['Ctrl+F13', 'Неизвестная клавиша в сочетании: F13'],
    ['Ctrl+F0', 'Неизвестная клавиша в сочетании: F0'],
    ['Ctrl+Space', 'Неизвестная клавиша в сочетании: Space'],
    ['Ctrl+ AB ', 'Неизвестная клавиша в сочетании: AB'],
    ['Ctrl+', 'Неизвестная клавиша в сочетании: '],
    ['+', 'Неизвестная клавиша в сочетании: +'],
    ['Ctrl+Ы', 'Неизвестная клавиша в сочетании: Ы'],
  ])('%j fails with %j', (text, message) => {
    expect(() => parseAccelerator(text)).toThrow(new Error(message));
  });
});

describe('matchesAccelerator', () => {
  const ctrlS = parseAccelerator('Ctrl+S');
  it.each<[string, KeyPress, boolean]>([
    ['Ctrl+S', press('KeyS', { ctrlKey: true }), true],
    ['Meta+S counts as Ctrl', press('KeyS', { metaKey: true }), true],
    ['Ctrl+Meta+S', press('KeyS', { ctrlKey: true, metaKey: true }), true],
    ['plain S', press('KeyS'), false],
    ['Ctrl+Shift+S', press('KeyS', { ctrlKey: true, shiftKey: true }), false],
    ['Ctrl+Alt+S', press('KeyS', { ctrlKey: true, altKey: true }), false],
    ['Ctrl with another key', press('KeyD', { ctrlKey: true }), false],
  ])('%s against Ctrl+S: %s', (_name, event, expected) => {
    expect(matchesAccelerator(event, ctrlS)).toBe(expected);
  });

  it('matches by key position whatever character the layout types', () => {
    const cyrillic = { ...press('KeyS', { ctrlKey: true }), key: 'ы' };
    expect(matchesAccelerator(cyrillic, ctrlS)).toBe(true);
    const latinSOnOtherKey = { ...press('Unidentified', { ctrlKey: true }), key: 's' };
    expect(matchesAccelerator(latinSOnOtherKey, ctrlS)).toBe(false);
  });
});

describe('key bindings of the command table', () => {
  it('every accelerator text of the table parses', () => {
    for (const entry of commandTable) {
      for (const text of [...entry.accels, ...(entry.displayAccels ?? [])]) {
        expect(() => parseAccelerator(text), `${entry.id}: ${text}`).not.toThrow();
      }
    }
  });

  it('holds one binding per accelerator text of the top-level entries, in order', () => {
    const expected = commandTable.flatMap((entry) => entry.accels.map((text) => [entry.id, text]));
    expect(keyBindings.map((b) => b.entry.id)).toEqual(expected.map(([id]) => id));
    expect(keyBindings.map((b) => b.accelerator)).toEqual(expected.map(([, text]) => parseAccelerator(text)));
  });

  it('takes nothing from submenu entries and shown-only combinations', () => {
    const table: CommandEntry[] = [
      {
        id: 'parent',
        label: 'P',
        accels: [],
        scope: 'app',
        submenu: [{ id: 'child', label: 'C', accels: ['Ctrl+J'], scope: 'app' }],
      },
      { id: 'shown', label: 'S', accels: [], displayAccels: ['Ctrl+Alt+0'], scope: 'editor' },
    ];
    expect(buildKeyBindings(table)).toEqual([]);
  });

  it('a malformed accelerator stops the build', () => {
    const table: CommandEntry[] = [{ id: 'bad', label: 'B', accels: ['Hyper+K'], scope: 'app' }];
    expect(() => buildKeyBindings(table)).toThrow('Неизвестный модификатор в сочетании: Hyper');
  });
});

describe('commandForKey', () => {
  it.each<[string, KeyPress, string | undefined]>([
    ['Ctrl+S', press('KeyS', { ctrlKey: true }), 'save'],
    ['Meta+S', press('KeyS', { metaKey: true }), 'save'],
    ['Ctrl+Shift+S', press('KeyS', { ctrlKey: true, shiftKey: true }), 'saveAs'],
    ['Ctrl+Y', press('KeyY', { ctrlKey: true }), 'redo'],
    ['Ctrl+Shift+Z', press('KeyZ', { ctrlKey: true, shiftKey: true }), 'redo'],
    ['Ctrl+Z', press('KeyZ', { ctrlKey: true }), 'undo'],
    ['Ctrl+1', press('Digit1', { ctrlKey: true }), 'heading1'],
    ['Ctrl+6', press('Digit6', { ctrlKey: true }), 'heading6'],
    ['Ctrl+Alt+1 is left to the editor', press('Digit1', { ctrlKey: true, altKey: true }), undefined],
    ['Ctrl+Alt+0 is left to the editor', press('Digit0', { ctrlKey: true, altKey: true }), undefined],
    ['Tab is left to the editor', press('Tab'), undefined],
    ['Shift+Tab is left to the editor', press('Tab', { shiftKey: true }), undefined],
    ['Ctrl+Shift+X', press('KeyX', { ctrlKey: true, shiftKey: true }), 'strike'],
    ['Ctrl+Alt+X', press('KeyX', { ctrlKey: true, altKey: true }), 'strike'],
    ['Ctrl+Alt+C', press('KeyC', { ctrlKey: true, altKey: true }), 'codeBlock'],
    ['Ctrl+Shift+C', press('KeyC', { ctrlKey: true, shiftKey: true }), 'copyAsMarkdown'],
    ['Ctrl+Shift+8', press('Digit8', { ctrlKey: true, shiftKey: true }), 'bulletList'],
    ['Ctrl+]', press('BracketRight', { ctrlKey: true }), 'indentMore'],
    ['Ctrl+[', press('BracketLeft', { ctrlKey: true }), 'indentLess'],
    ['Ctrl+=', press('Equal', { ctrlKey: true }), 'zoomIn'],
    ['Ctrl+Shift+=', press('Equal', { ctrlKey: true, shiftKey: true }), 'zoomIn'],
    ['Ctrl+Num+', press('NumpadAdd', { ctrlKey: true }), 'zoomIn'],
    ['Ctrl+-', press('Minus', { ctrlKey: true }), 'zoomOut'],
    ['Ctrl+Num-', press('NumpadSubtract', { ctrlKey: true }), 'zoomOut'],
    ['Ctrl+0', press('Digit0', { ctrlKey: true }), 'zoomReset'],
    ['Ctrl+Num0', press('Numpad0', { ctrlKey: true }), 'zoomReset'],
    ['Ctrl+\\', press('Backslash', { ctrlKey: true }), 'toggleSidebar'],
    ['F11', press('F11'), 'toggleFullscreen'],
    ['F1', press('F1'), 'shortcutsHelp'],
    ['Escape', press('Escape'), 'escape'],
    ['Shift+Escape', press('Escape', { shiftKey: true }), undefined],
    ['a plain letter', press('KeyS'), undefined],
  ])('%s runs %s', (_name, event, id) => {
    expect(commandForKey(event)?.id).toBe(id);
  });

  it('the first matching binding wins', () => {
    const first: CommandEntry = { id: 'first', label: '1', accels: ['Ctrl+J'], scope: 'app' };
    const second: CommandEntry = { id: 'second', label: '2', accels: ['Ctrl+J'], scope: 'app' };
    const bindings = buildKeyBindings([first, second]);
    expect(commandForKey(press('KeyJ', { ctrlKey: true }), bindings)).toBe(first);
  });
});

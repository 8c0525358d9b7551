// Keyboard accelerators: parsing the texts of the command table, matching key
// events by physical key position, and finding the command a key press runs.
// Matching uses `event.code`, so shortcuts work the same under any layout.

import { commandTable, type CommandEntry } from './commands';

/** The parsed form of an accelerator text such as "Ctrl+Shift+S". */
export interface Accelerator {
  /** Physical key code as key events name it ("KeyS", "Digit1", "F3", "Equal"). */
  code: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

export interface KeyBinding {
  accelerator: Accelerator;
  entry: CommandEntry;
}

const namedKeys: Record<string, string> = {
  '=': 'Equal',
  '-': 'Minus',
  '\\': 'Backslash',
  '[': 'BracketLeft',
  ']': 'BracketRight',
  bracketleft: 'BracketLeft',
  bracketright: 'BracketRight',
  tab: 'Tab',
  esc: 'Escape',
  'num+': 'NumpadAdd',
  'num-': 'NumpadSubtract',
  num0: 'Numpad0',
};

/** The key code for a key name of an accelerator text, or undefined. */
export function acceleratorKeyCode(name: string): string | undefined {
  const key = name.toLowerCase();
  if (Object.hasOwn(namedKeys, key)) return namedKeys[key];
  if (/^[a-z]$/.test(key)) return 'Key' + key.toUpperCase();
  if (/^[0-9]$/.test(key)) return 'Digit' + key;
  if (/^f([1-9]|1[0-2])$/.test(key)) return 'F' + key.slice(1);
  return undefined;
}

/** Parses an accelerator text; throws an Error with the user-facing reason. */
export function parseAccelerator(text: string): Accelerator {
  let modifiers: string;
  let keyName: string;
  if (text.toLowerCase().endsWith('num+')) {
    keyName = 'num+';
    modifiers = text.slice(0, -4);
    if (modifiers.endsWith('+')) modifiers = modifiers.slice(0, -1);
  } else {
    const plus = text.lastIndexOf('+');
    if (plus <= 0) {
      modifiers = '';
      keyName = text;
    } else {
      modifiers = text.slice(0, plus);
      keyName = text.slice(plus + 1);
    }
  }

  const accelerator: Accelerator = { code: '', ctrl: false, shift: false, alt: false };
  for (const raw of modifiers.split('+')) {
    const piece = raw.trim();
    if (piece === '') continue;
    const name = piece.toLowerCase();
    if (name === 'ctrl' || name === 'shift' || name === 'alt') accelerator[name] = true;
    else throw new Error(`Неизвестный модификатор в сочетании: ${piece}`);
  }

  const key = keyName.trim();
  const code = acceleratorKeyCode(key);
  if (code === undefined) throw new Error(`Неизвестная клавиша в сочетании: ${key}`);
  accelerator.code = code;
  return accelerator;
}

/** The modifier state and physical key of a key event. */
export type KeyPress = Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

/** True when the event is exactly this combination; Meta counts as Ctrl. */
export function matchesAccelerator(event: KeyPress, accelerator: Accelerator): boolean {
  return (
    event.code === accelerator.code &&
    (event.ctrlKey || event.metaKey) === accelerator.ctrl &&
    event.shiftKey === accelerator.shift &&
    event.altKey === accelerator.alt
  );
}

/** Every accelerator of the top-level entries, in table order, then `accels` order. */
export function buildKeyBindings(table: readonly CommandEntry[]): KeyBinding[] {
  const bindings: KeyBinding[] = [];
  for (const entry of table) {
    for (const text of entry.accels) bindings.push({ accelerator: parseAccelerator(text), entry });
  }
  return bindings;
}

export const keyBindings: readonly KeyBinding[] = buildKeyBindings(commandTable);

/** The entry bound to this key press, if any (the first binding that matches). */
export function commandForKey(
  event: KeyPress,
  bindings: readonly KeyBinding[] = keyBindings,
): CommandEntry | undefined {
  return bindings.find((binding) => matchesAccelerator(event, binding.accelerator))?.entry;
}

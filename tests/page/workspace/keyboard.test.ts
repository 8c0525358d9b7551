import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorWith, markdown, selectText } from './editor_fixture';
import { installFakeHost, settle, type HostCall } from './fake_host';
import { closeTopLayer, registerLayer } from '../../../page/ui/layers';
import { watchDocumentOperations } from './document_operations';
import { installKeyboardHook } from '../../../page/workspace/keyboard';

const lifecycle = watchDocumentOperations();

interface Keys {
  ctrl?: boolean;
  meta?: boolean;
  shift?: boolean;
  alt?: boolean;
}

/** Sends a key-down to the focused element; true when the page took the key. */
function press(code: string, key: string, mods: Keys = {}): boolean {
  const event = new KeyboardEvent('keydown', {
    code,
    key,
    ctrlKey: !!mods.ctrl,
    metaKey: !!mods.meta,
    shiftKey: !!mods.shift,
    altKey: !!mods.alt,
    bubbles: true,
    cancelable: true,
  });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event.defaultPrevented;
}

function field(value = ''): HTMLInputElement {
  const input = document.createElement('input');
  input.type = 'text';
  input.value = value;
  document.body.append(input);
  input.focus();
  return input;
}

let calls: HostCall[];
let clipboardText = '';

beforeAll(() => installKeyboardHook());

beforeEach(() => {
  vi.clearAllMocks();
  clipboardText = 'from clipboard';
  calls = installFakeHost((cmd, args) => {
    if (cmd === 'clipboard.read_text') return clipboardText;
    if (cmd === 'clipboard.write_text') clipboardText = String(args.text);
    if (cmd === 'window.is_fullscreen') return false;
    return null;
  });
});

afterEach(() => {
  while (closeTopLayer());
  for (const input of document.querySelectorAll('input, .cm-editor')) input.remove();
  (document.activeElement as HTMLElement | null)?.blur();
});

describe('shortcuts by key position', () => {
  it.each<[string, string, string, Keys, keyof typeof lifecycle]>([
    ['Ctrl+S (Latin)', 'KeyS', 's', { ctrl: true }, 'saveDocument'],
    ['Ctrl+S (Cyrillic)', 'KeyS', 'ы', { ctrl: true }, 'saveDocument'],
    ['Meta+S', 'KeyS', 's', { meta: true }, 'saveDocument'],
    ['Ctrl+Shift+S', 'KeyS', 'Ы', { ctrl: true, shift: true }, 'saveDocumentAs'],
    ['Ctrl+O (Cyrillic)', 'KeyO', 'щ', { ctrl: true }, 'openWithDialog'],
    ['Ctrl+N', 'KeyN', 'т', { ctrl: true }, 'closeDocument'],
    ['Ctrl+W', 'KeyW', 'ц', { ctrl: true }, 'closeDocument'],
  ])('%s runs %s and takes the key', (_name, code, key, mods, operation) => {
    expect(press(code, key, mods)).toBe(true);
    expect(lifecycle[operation]).toHaveBeenCalledOnce();
  });

  it('an unbound combination reaches the page untouched', () => {
    expect(press('KeyS', 's', { ctrl: true, alt: true })).toBe(false);
    expect(press('KeyS', 's')).toBe(false);
    expect(lifecycle.saveDocument).not.toHaveBeenCalled();
  });

  it('Ctrl+B makes the selection bold under a Cyrillic layout', async () => {
    const view = await editorWith('word\n');
    view.focus();
    selectText(view, 'word');
    expect(press('KeyB', 'и', { ctrl: true })).toBe(true);
    expect(markdown().trim()).toBe('**word**');
  });
});

describe('while a blocking layer is open', () => {
  beforeEach(() => {
    registerLayer(() => undefined, { blocking: true });
  });

  it('Ctrl+S does nothing and the key is left alone', () => {
    expect(press('KeyS', 's', { ctrl: true })).toBe(false);
    expect(lifecycle.saveDocument).not.toHaveBeenCalled();
  });

  it('Escape still closes the top layer', () => {
    const closed = vi.fn();
    registerLayer(closed, { blocking: true });
    expect(press('Escape', 'Escape')).toBe(true);
    expect(closed).toHaveBeenCalledOnce();
  });

  it("Ctrl+C and Ctrl+X work on a prompt's text field", async () => {
    const input = field('hello world');
    input.setSelectionRange(0, 5);
    expect(press('KeyC', 'c', { ctrl: true })).toBe(true);
    await settle();
    expect(clipboardText).toBe('hello');
    input.setSelectionRange(5, 11);
    expect(press('KeyX', 'x', { ctrl: true })).toBe(true);
    await settle();
    expect(clipboardText).toBe(' world');
    expect(input.value).toBe('hello');
  });

  it('clipboard keys without a focused text field are left alone', () => {
    expect(press('KeyC', 'c', { ctrl: true })).toBe(false);
    expect(calls).toEqual([]);
  });

  it('Ctrl+Z in the field is left to the field', () => {
    field('abc');
    expect(press('KeyZ', 'z', { ctrl: true })).toBe(false);
  });
});

describe('editor-scoped keys in fields and code blocks', () => {
  it.each([
    ['Ctrl+Z', 'KeyZ', 'z', {}],
    ['Ctrl+A', 'KeyA', 'a', {}],
    ['Ctrl+B', 'KeyB', 'b', {}],
    ['Ctrl+Shift+V', 'KeyV', 'V', { shift: true }],
  ])('%s in a text field is left to the field', (_name, code, key, mods) => {
    field('abc');
    expect(press(code, key, { ctrl: true, ...mods })).toBe(false);
  });

  it('Ctrl+Z in a code block is left to its code editor', () => {
    const cm = document.createElement('div');
    cm.className = 'cm-editor';
    const content = document.createElement('div');
    content.setAttribute('contenteditable', 'true');
    cm.append(content);
    document.body.append(cm);
    content.focus();
    expect(press('KeyZ', 'z', { ctrl: true })).toBe(false);
    expect(press('KeyS', 's', { ctrl: true })).toBe(true);
  });
});

describe('clipboard keys left to the web view', () => {
  function focusCodeBlock(): void {
    const cm = document.createElement('div');
    cm.className = 'cm-editor';
    const content = document.createElement('div');
    content.setAttribute('contenteditable', 'true');
    cm.append(content);
    document.body.append(cm);
    content.focus();
  }

  it('Ctrl+V typing "v" pastes natively; on another layout the page pastes through the same paste', async () => {
    const input = field('ab');
    input.setSelectionRange(1, 1);
    expect(press('KeyV', 'v', { ctrl: true })).toBe(false);
    expect(press('KeyV', 'V', { ctrl: true })).toBe(false);
    expect(calls).toEqual([]);
    expect(press('KeyV', 'м', { ctrl: true })).toBe(true);
    await settle();
    expect(input.value).toBe('afrom clipboardb');
  });

  it.each([
    ['Ctrl+C', 'KeyC', 'с'],
    ['Ctrl+X', 'KeyX', 'ч'],
    ['Ctrl+V', 'KeyV', 'м'],
  ])('%s in a code block stays with the code editor', (_name, code, key) => {
    focusCodeBlock();
    expect(press(code, key, { ctrl: true })).toBe(false);
    expect(calls).toEqual([]);
  });
});

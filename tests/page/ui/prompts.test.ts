import { afterEach, describe, expect, it, vi } from 'vitest';

// No host: the keys before a prompt have nothing to wait for.
vi.mock('../../../page/host/input_drain', () => ({ drainInput: async () => undefined }));

import { closeTopLayer, hasBlockingLayer } from '../../../page/ui/layers';
import {
  askUnsavedChanges,
  confirm,
  confirmDelete,
  confirmHugeFile,
  confirmOpenExternally,
  confirmReload,
  promptText,
} from '../../../page/ui/prompts';

afterEach(() => {
  while (closeTopLayer());
  document.body.replaceChildren();
});

/** Waits until a freshly shown prompt takes keys (after its first frame and the time to see it). */
const takingKeys = () => new Promise((resolve) => setTimeout(resolve, 500));

/** Resolves to the prompt's answer, or 'pending' if it has not answered yet. */
async function state<T>(answer: Promise<T>): Promise<T | 'pending'> {
  return Promise.race([answer, new Promise<'pending'>((r) => setTimeout(() => r('pending'), 0))]);
}

function overlays(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>('.modal-overlay')];
}

function lastOverlay(): HTMLElement {
  const all = overlays();
  return all[all.length - 1];
}

function buttons(overlay = lastOverlay()): HTMLButtonElement[] {
  return [...overlay.querySelectorAll<HTMLButtonElement>('.modal > .modal-buttons > button')];
}

function click(choice: string, overlay = lastOverlay()): void {
  overlay.querySelector<HTMLButtonElement>(`button[data-choice="${choice}"]`)!.click();
}

interface PromptCase {
  name: string;
  open: () => Promise<unknown>;
  message: string;
  buttons: [string, string][];
  focus: string;
  onEscape: unknown;
  answers: [choice: string, result: unknown][];
}

const cases: PromptCase[] = [
  {
    name: 'askUnsavedChanges',
    open: () => askUnsavedChanges(),
    message: 'You have unsaved changes.',
    buttons: [
      ['Save', 'save'],
      ['Discard', 'discard'],
      ['Cancel', 'cancel'],
    ],
    focus: 'Save',
    onEscape: 'cancel',
    answers: [
      ['save', 'save'],
      ['discard', 'discard'],
      ['cancel', 'cancel'],
    ],
  },
  {
    name: 'confirmDelete',
    open: () => confirmDelete('notes.md'),
    message: 'Delete "notes.md"? It will be moved to Trash.',
    buttons: [
      ['Delete', 'delete'],
      ['Cancel', 'cancel'],
    ],
    focus: 'Cancel',
    onEscape: false,
    answers: [
      ['delete', true],
      ['cancel', false],
    ],
  },
  {
    name: 'confirmReload',
    open: () => confirmReload('notes.md'),
    message: 'Файл "notes.md" изменён внешне. Перезагрузить и потерять несохранённые изменения?',
    buttons: [
      ['Перезагрузить', 'reload'],
      ['Оставить текущий', 'keep'],
    ],
    focus: 'Оставить текущий',
    onEscape: false,
    answers: [
      ['reload', true],
      ['keep', false],
    ],
  },
  {
    name: 'confirmOpenExternally',
    open: () => confirmOpenExternally('plan.pdf'),
    message: 'Открыть "plan.pdf" в программе по умолчанию? Для файлов этого типа вопрос больше не появится.',
    buttons: [
      ['Открыть', 'open'],
      ['Отмена', 'cancel'],
    ],
    focus: 'Отмена',
    onEscape: false,
    answers: [
      ['open', true],
      ['cancel', false],
    ],
  },
  {
    name: 'confirmHugeFile',
    open: () => confirmHugeFile('big.md', 300.4 * 1024 * 1024),
    message:
      'Файл "big.md" очень большой (300 МБ): он будет открываться долго, а редактор будет работать медленно. Открыть его?',
    buttons: [
      ['Открыть', 'open'],
      ['Отмена', 'cancel'],
    ],
    focus: 'Отмена',
    onEscape: false,
    answers: [
      ['open', true],
      ['cancel', false],
    ],
  },
  {
    name: 'confirm',
    open: () => confirm('Go on?', ['Go', 'go'], ['Stay', 'stay']),
    message: 'Go on?',
    buttons: [
      ['Go', 'go'],
      ['Stay', 'stay'],
    ],
    focus: 'Stay',
    onEscape: false,
    answers: [
      ['go', true],
      ['stay', false],
    ],
  },
];

describe.each(cases)('$name', (c) => {
  it('shows its message, its buttons in order, and focuses a choice that keeps the text', () => {
    void c.open();
    const overlay = lastOverlay();
    expect(overlay.parentElement).toBe(document.body);
    expect(document.body.lastElementChild).toBe(overlay);
    expect(overlay.querySelector('.modal > p')!.textContent).toBe(c.message);
    expect(buttons().map((b) => [b.textContent, b.dataset.choice])).toEqual(c.buttons);
    expect(document.activeElement?.textContent).toBe(c.focus);
    expect(hasBlockingLayer()).toBe(true);
  });

  it.each(c.answers)('answers the choice %s with %s and goes away', async (choice, result) => {
    const answer = c.open();
    click(choice);
    expect(await answer).toBe(result);
    expect(overlays()).toHaveLength(0);
    expect(hasBlockingLayer()).toBe(false);
    expect(closeTopLayer()).toBe(false);
  });

  it('swallows keys until the user can have seen it, then lets them reach its buttons', async () => {
    void c.open();
    const press = () => {
      const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
      document.activeElement!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(press()).toBe(true);
    await takingKeys();
    expect(press()).toBe(false);
  });

  it('answers its Escape value when closed as the top layer', async () => {
    const answer = c.open();
    expect(closeTopLayer()).toBe(true);
    expect(await answer).toBe(c.onEscape);
    expect(overlays()).toHaveLength(0);
  });

  it('ignores clicks on the backdrop, the dialog and its message', async () => {
    const answer = c.open();
    const overlay = lastOverlay();
    overlay.click();
    overlay.querySelector<HTMLElement>('.modal')!.click();
    overlay.querySelector<HTMLElement>('.modal > p')!.click();
    overlay.querySelector<HTMLElement>('.modal-buttons')!.click();
    expect(await state(answer)).toBe('pending');
    expect(overlays()).toEqual([overlay]);
  });
});

describe('promptText', () => {
  function input(): HTMLInputElement {
    return lastOverlay().querySelector<HTMLInputElement>('input.modal-input')!;
  }

  it('shows the message, a prefilled field with its text selected, then OK and Cancel', () => {
    void promptText('Имя нового файла', 'untitled.md');
    const modal = lastOverlay().querySelector('.modal')!;
    expect([...modal.children].map((e) => e.tagName + '.' + e.className)).toEqual([
      'P.',
      'INPUT.modal-input',
      'DIV.modal-buttons',
    ]);
    expect(modal.querySelector('p')!.textContent).toBe('Имя нового файла');
    expect(input().type).toBe('text');
    expect(input().value).toBe('untitled.md');
    expect(document.activeElement).toBe(input());
    expect([input().selectionStart, input().selectionEnd]).toEqual([0, 'untitled.md'.length]);
    expect(buttons().map((b) => [b.textContent, b.dataset.choice])).toEqual([
      ['OK', 'ok'],
      ['Cancel', 'cancel'],
    ]);
    expect(hasBlockingLayer()).toBe(true);
  });

  it.each([
    ['the trimmed text for OK', 'ok', '  new name.md \t', 'new name.md'],
    ['none for OK on a blank field', 'ok', '   ', null],
    ['none for Cancel', 'cancel', 'kept.md', null],
  ])('yields %s', async (_what, choice, typed, result) => {
    const answer = promptText('Name', 'old.md');
    input().value = typed;
    click(choice);
    expect(await answer).toBe(result);
    expect(overlays()).toHaveLength(0);
  });

  it('finishes as OK on Enter in the field', async () => {
    const answer = promptText('Name', 'a.md');
    input().value = ' b.md ';
    input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(await answer).toBe('b.md');
    expect(overlays()).toHaveLength(0);
  });

  it('takes the keys typed ahead into its field at once', async () => {
    const answer = promptText('Name', 'a.md');
    input().value = 'typed ahead';
    input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(await answer).toBe('typed ahead');
  });

  it('does not finish on an Enter that confirms an input method composition', async () => {
    const answer = promptText('Name', 'a.md');
    input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true }));
    expect(await state(answer)).toBe('pending');
  });

  it('yields none on Escape', async () => {
    const answer = promptText('Name', 'a.md');
    closeTopLayer();
    expect(await answer).toBeNull();
  });
});

describe('caller text', () => {
  const hostile = '<img src=x onerror="alert(1)">&amp; "q" \'s\'';

  it.each([
    ['confirmDelete', () => confirmDelete(hostile), `Delete "${hostile}"? It will be moved to Trash.`],
    [
      'confirmReload',
      () => confirmReload(hostile),
      `Файл "${hostile}" изменён внешне. Перезагрузить и потерять несохранённые изменения?`,
    ],
    ['promptText', () => promptText(hostile, ''), hostile],
  ])('is shown literally in the %s message', (_name, open, expected) => {
    void open();
    const message = lastOverlay().querySelector('.modal > p')!;
    expect(message.textContent).toBe(expected);
    expect(message.children).toHaveLength(0);
    expect(document.querySelector('img')).toBeNull();
  });

  it('is shown literally in the text field', async () => {
    const answer = promptText('Name', hostile);
    const field = lastOverlay().querySelector<HTMLInputElement>('.modal-input')!;
    expect(field.value).toBe(hostile);
    expect(document.querySelector('img')).toBeNull();
    click('ok');
    expect(await answer).toBe(hostile.trim());
  });
});

describe('several prompts', () => {
  it('stack as layers and Escape finishes the newest first', async () => {
    const unsaved = askUnsavedChanges();
    const reload = confirmReload('a.md');
    expect(overlays()).toHaveLength(2);

    closeTopLayer();
    expect(await reload).toBe(false);
    expect(await state(unsaved)).toBe('pending');
    expect(overlays()).toHaveLength(1);
    expect(hasBlockingLayer()).toBe(true);

    click('discard');
    expect(await unsaved).toBe('discard');
    expect(hasBlockingLayer()).toBe(false);
  });

  it('answer once: a later Escape reaches the prompt below', async () => {
    const lower = confirmDelete('a');
    const upper = confirmDelete('b');
    const upperOverlay = lastOverlay();
    click('delete', upperOverlay);
    click('cancel', upperOverlay); // the removed dialog no longer answers
    expect(await upper).toBe(true);

    expect(closeTopLayer()).toBe(true);
    expect(await lower).toBe(false);
    expect(closeTopLayer()).toBe(false);
  });
});

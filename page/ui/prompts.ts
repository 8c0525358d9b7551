// Modal prompts. Each one is a blocking layer and answers through a promise;
// it waits for one of its buttons or Escape, never for a click outside. Keys
// typed before a prompt of buttons appeared never answer it, and the button
// that has the focus at first is never one that throws text away.

import { takeInput } from '../host/input_ready';
import { registerLayer } from './layers';
import { holdEarlyKeys } from './prompt_keys';

export type UnsavedChoice = 'save' | 'discard' | 'cancel';

interface PromptForm<T> {
  message: string;
  buttons: ReadonlyArray<readonly [label: string, choice: string]>;
  /** The answer when Escape closes the prompt. */
  onEscape: T;
  answer: (choice: string) => T;
  /** Controls placed between the message and the buttons. */
  controls?: HTMLElement;
  /** Gets the focus once the prompt is shown. */
  firstFocus: (modal: HTMLElement) => HTMLElement | null;
  /** The user types an answer (the prompt has a text field) rather than choosing with a key or click. */
  typed?: boolean;
}

// Caller text only ever goes in as text content, so a name or message is
// shown literally and can never become markup.
function openPrompt<T>(form: PromptForm<T>): { done: Promise<T>; finish: (choice: string) => void } {
  const overlay = document.createElement('div');
  overlay.className = 'modal-overlay';
  const modal = document.createElement('div');
  modal.className = 'modal';
  modal.setAttribute('role', 'dialog');
  modal.setAttribute('aria-modal', 'true');
  const message = document.createElement('p');
  message.textContent = form.message;
  modal.append(message);
  if (form.controls) modal.append(form.controls);
  const row = document.createElement('div');
  row.className = 'modal-buttons';
  for (const [label, choice] of form.buttons) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.choice = choice;
    button.textContent = label;
    row.append(button);
  }
  modal.append(row);
  overlay.append(modal);

  let resolve!: (value: T) => void;
  const done = new Promise<T>((r) => (resolve = r));
  let finished = false;
  let releaseKeys = (): void => undefined;
  const settle = (value: T): void => {
    if (finished) return;
    finished = true;
    releaseKeys();
    removeLayer();
    overlay.remove();
    resolve(value);
  };
  const removeLayer = registerLayer(() => settle(form.onEscape), { blocking: true });

  overlay.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const button = target?.closest<HTMLButtonElement>('button[data-choice]');
    if (button && overlay.contains(button)) {
      settle(form.answer(button.dataset.choice ?? ''));
    }
  });

  document.body.append(overlay);
  // A question asked while the page starts is answered with keys and clicks
  // the host would otherwise hold until the editor is ready.
  takeInput();
  // A typed answer takes every key: letters typed ahead go into its field,
  // where they are seen before anything happens.
  if (!form.typed) releaseKeys = holdEarlyKeys({ seeingTime: true }).release;
  form.firstFocus(modal)?.focus();
  return { done, finish: (choice) => settle(form.answer(choice)) };
}

function buttonFor(modal: HTMLElement, choice: string): HTMLElement | null {
  return modal.querySelector<HTMLElement>(`button[data-choice="${choice}"]`);
}

/** A button of a prompt: its label and the choice it stands for. */
type PromptButton = readonly [label: string, choice: string];

/**
 * Asks a yes-or-no question; true when the user chose `yes`. The `no` button
 * has the focus at first, and Escape answers no.
 */
export function confirm(message: string, yes: PromptButton, no: PromptButton): Promise<boolean> {
  return openPrompt<boolean>({
    message,
    buttons: [yes, no],
    onEscape: false,
    answer: (choice) => choice === yes[1],
    firstFocus: (modal) => buttonFor(modal, no[1]),
  }).done;
}

/** Asks what to do with unsaved changes: "save", "discard" or "cancel" (also on Escape). */
export function askUnsavedChanges(): Promise<UnsavedChoice> {
  return openPrompt<UnsavedChoice>({
    message: 'You have unsaved changes.',
    buttons: [
      ['Save', 'save'],
      ['Discard', 'discard'],
      ['Cancel', 'cancel'],
    ],
    onEscape: 'cancel',
    answer: (choice) => (choice === 'save' || choice === 'discard' ? choice : 'cancel'),
    firstFocus: (modal) => buttonFor(modal, 'save'),
  }).done;
}

/**
 * Asks for a line of text; yields it trimmed, or null when cancelled or blank.
 * The field starts with its first `selectedLength` characters selected (all of
 * them unless told otherwise), so typing replaces just that part.
 */
export function promptText(
  message: string,
  initial: string,
  selectedLength: number = initial.length,
): Promise<string | null> {
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'modal-input';
  input.value = initial;
  const answer = (choice: string): string | null => {
    if (choice !== 'ok') return null;
    const text = input.value.trim();
    return text === '' ? null : text;
  };
  const prompt = openPrompt<string | null>({
    message,
    buttons: [
      ['OK', 'ok'],
      ['Cancel', 'cancel'],
    ],
    onEscape: null,
    answer,
    controls: input,
    firstFocus: () => input,
    typed: true,
  });
  input.setSelectionRange(0, selectedLength);
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    prompt.finish('ok');
  });
  return prompt.done;
}

/** Asks before moving an item to the trash; true when the user chose to delete. */
export function confirmDelete(name: string): Promise<boolean> {
  return confirm(`Delete "${name}"? It will be moved to Trash.`, ['Delete', 'delete'], ['Cancel', 'cancel']);
}

/** Asks whether to reload a file changed by another program; true to reload. */
export function confirmReload(name: string): Promise<boolean> {
  return confirm(
    `Файл "${name}" изменён внешне. Перезагрузить и потерять несохранённые изменения?`,
    ['Перезагрузить', 'reload'],
    ['Оставить текущий', 'keep'],
  );
}

export type RecoveryChoice = 'restore' | 'discard' | 'later';

export interface RecoveryOffer {
  /** The document's path, or null for an untitled one. */
  path: string | null;
  /** When the text was kept, in ms since 1970. */
  savedAt: number;
  /** The text kept in the journal. */
  recovered: string;
  /** The file's text now, when it is there and differs; null otherwise. */
  current: string | null;
  /** The file named by `path` is no longer there. */
  missing: boolean;
}

function textPane(title: string, text: string): HTMLElement {
  const pane = document.createElement('div');
  pane.className = 'recovery-pane';
  pane.style.flex = '1 1 0';
  pane.style.minWidth = '0';
  const heading = document.createElement('div');
  heading.className = 'recovery-title';
  heading.textContent = title;
  const body = document.createElement('pre');
  body.className = 'recovery-text';
  body.textContent = text;
  Object.assign(body.style, {
    maxHeight: '40vh',
    overflow: 'auto',
    whiteSpace: 'pre-wrap',
    margin: '4px 0 0',
  });
  pane.append(heading, body);
  return pane;
}

/**
 * Offers the text of a document that was not saved when the program last
 * ended, with the file's text beside it when that differs: "restore",
 * "discard", or "later" (also on Escape: the text stays kept for the next start).
 */
export function askRecovery(offer: RecoveryOffer): Promise<RecoveryChoice> {
  const when = new Date(offer.savedAt).toLocaleString('ru-RU');
  const name = offer.path === null ? null : offer.path.split(/[/\\]/).pop() || offer.path;
  let message: string;
  if (offer.path === null) {
    message = `Найден несохранённый текст нового документа (${when}). Восстановить его?`;
  } else if (offer.missing) {
    message = `Найден несохранённый текст файла "${name}" (${when}); самого файла ${offer.path} на диске больше нет. Восстановить текст?`;
  } else {
    message = `Найден несохранённый текст файла "${name}" (${when}). Восстановить его?`;
  }
  const panes = document.createElement('div');
  panes.className = 'recovery-texts';
  Object.assign(panes.style, { display: 'flex', gap: '12px', textAlign: 'left' });
  panes.append(textPane('Несохранённый текст', offer.recovered));
  if (offer.current !== null) panes.append(textPane('Файл сейчас', offer.current));
  return openPrompt<RecoveryChoice>({
    message,
    buttons: [
      ['Восстановить', 'restore'],
      ['Отбросить', 'discard'],
      ['Позже', 'later'],
    ],
    onEscape: 'later',
    answer: (choice) => (choice === 'restore' || choice === 'discard' ? choice : 'later'),
    controls: panes,
    firstFocus: (modal) => buttonFor(modal, 'restore'),
  }).done;
}

/** Asks before a file that is not Markdown goes to the desktop's default application; true to open it. */
export function confirmOpenExternally(name: string): Promise<boolean> {
  return confirm(
    `Открыть "${name}" в программе по умолчанию? Для файлов этого типа вопрос больше не появится.`,
    ['Открыть', 'open'],
    ['Отмена', 'cancel'],
  );
}

/** Asks before opening a file too big for the editor to handle smoothly; true to open it. */
export function confirmHugeFile(name: string, bytes: number): Promise<boolean> {
  const megabytes = Math.round(bytes / (1024 * 1024));
  return confirm(
    `Файл "${name}" очень большой (${megabytes} МБ): он будет открываться долго, а редактор будет работать медленно. Открыть его?`,
    ['Открыть', 'open'],
    ['Отмена', 'cancel'],
  );
}

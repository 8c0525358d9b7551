// The page's own markup with a real editor in #editor, for tests of the find
// panel and the folder results.

import './dom_stubs';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { loadCodeBlockKit } from '../../../page/document/code_blocks';
import { workspace } from '../../../page/workspace/workspace';

import type { EditorView } from '../workspace/kit';

export type { EditorView };

/** Every scroll of an element, in order (jsdom has no scrolling of its own). */
export const scrolls: ScrollToOptions[] = [];
Element.prototype.scrollTo = function (options?: ScrollToOptions | number) {
  if (typeof options === 'object') scrolls.push(options);
} as Element['scrollTo'];

/** Replaces the test document's body with the body of page/index.html, without its script. */
export function mountPage(): void {
  const source = readFileSync(resolve(__dirname, '../../../page/index.html'), 'utf8');
  const page = new DOMParser().parseFromString(source, 'text/html');
  const parts = [...page.body.children].filter((e) => e.tagName !== 'SCRIPT');
  document.body.replaceChildren(...parts.map((e) => document.importNode(e, true)));
}

let started = false;

/**
 * Loads the Markdown into a fresh editor instance (the first call builds the
 * editor in #editor), with the code blocks' view in already.
 */
export async function showDocument(markdown: string): Promise<EditorView> {
  await loadCodeBlockKit();
  if (!started) {
    workspace.configure({ root: byId('editor') });
    started = true;
  }
  await workspace.active.load(markdown);
  const view = workspace.active.view;
  if (!view) throw new Error('no editor view');
  return view;
}

export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`no element #${id}`);
  return found as T;
}

export const query = () => byId<HTMLInputElement>('find-query');
export const counter = () => byId('find-counter').textContent;

/** Types into the query field as the user does: new text, then an input event. */
export function typeQuery(text: string): void {
  query().value = text;
  query().dispatchEvent(new Event('input', { bubbles: true }));
}

export function pressInQuery(key: string, shiftKey = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  query().dispatchEvent(event);
  return event;
}

export function click(id: string): void {
  byId(id).click();
}

/**
 * The highlighted pieces of the editor's text in order; the current match's
 * pieces are written in brackets.
 */
export function highlights(): string[] {
  return [...byId('editor').querySelectorAll('.find-match, .find-match-current')].map((e) =>
    e.classList.contains('find-match-current') ? `[${e.textContent}]` : (e.textContent ?? ''),
  );
}

export const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

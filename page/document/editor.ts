// The editor host: the page's single editor instance inside #editor. A file's
// text becomes an instance (its front-matter block set aside) and the instance
// becomes text again on save. It also decides when the document counts as
// changed, by comparing the editor's Markdown with the baseline taken at the
// last load or save.

import { Crepe } from '@milkdown/crepe';
import { commandsCtx, editorViewCtx } from '@milkdown/kit/core';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { findPlugin, resetFind } from './find';
import { joinFrontMatter, splitFrontMatter } from './front_matter';

export { splitFrontMatter } from './front_matter';

/** Called with the outcome of every comparison with the baseline. */
export type DirtyCallback = (dirty: boolean) => void;

/** The document's text at one moment: the editor's Markdown and the saved form. */
export interface MarkdownSnapshot {
  /** The editor's Markdown, without the front-matter block. */
  body: string;
  /** What a save writes: the front-matter block, if any, then the body. */
  full: string;
}

let crepe: Crepe | null = null;
let root: HTMLElement | null = null;
let dirtyCallback: DirtyCallback = () => undefined;
let baseline = '';
let frontMatter = '';

/** Remembers the root and the callback and builds the first, empty instance. */
export async function initEditor(rootElement: HTMLElement, onDirty: DirtyCallback): Promise<void> {
  root = rootElement;
  dirtyCallback = onDirty;
  await createInstance('');
}

/** Sets the front-matter block aside and rebuilds the editor with the body. */
export async function loadMarkdown(text: string): Promise<void> {
  const { frontmatter, body } = splitFrontMatter(text);
  frontMatter = frontmatter;
  await createInstance(body);
}

async function createInstance(markdown: string): Promise<void> {
  const host = root;
  if (!host) throw new Error('The editor has not been initialised');

  // The old instance is gone from here on, so nothing reads or saves a
  // half-replaced document.
  const previous = crepe;
  crepe = null;
  if (previous) await previous.destroy();
  host.replaceChildren();

  const next = new Crepe({ root: host, defaultValue: markdown });
  // The find panel starts empty for every document; its highlight plugin is
  // one object shared by all instances.
  resetFind();
  next.editor.use($prose(() => findPlugin));
  next.on((listener) => {
    listener.markdownUpdated((_ctx, updated) => dirtyCallback(updated !== baseline));
  });
  await next.create();
  crepe = next;
  baseline = next.getMarkdown();
}

/** The editor's Markdown without the front-matter block; empty without an instance. */
export function getEditorMarkdown(): string {
  return crepe ? crepe.getMarkdown() : '';
}

/** The complete Markdown as saved and exported; empty without an instance. */
export function getFullMarkdown(): string {
  return crepe ? joinFrontMatter(frontMatter, crepe.getMarkdown()) : '';
}

/**
 * Both forms of the current text from one serialisation, or null while there
 * is no instance (before the first one, or while it is being replaced).
 */
export function getMarkdownSnapshot(): MarkdownSnapshot | null {
  if (!crepe) return null;
  const body = crepe.getMarkdown();
  return { body, full: joinFrontMatter(frontMatter, body) };
}

/**
 * Takes the editor's current Markdown as the new baseline, or the given text
 * when the caller knows what was actually written to disk.
 */
export function refreshBaseline(markdown: string = getEditorMarkdown()): void {
  baseline = markdown;
}

/**
 * Compares the editor's Markdown with the baseline right now, without waiting
 * for the editor's delayed report. False without an instance.
 */
export function differsFromBaseline(): boolean {
  return crepe !== null && crepe.getMarkdown() !== baseline;
}

/** The instance's ProseMirror view, or null when there is no instance. */
export function getEditorView(): EditorView | null {
  return crepe ? crepe.editor.action((ctx) => ctx.get(editorViewCtx)) : null;
}

/** Runs an editor command registered under `key`; nothing without an instance. */
export function runEditorCommand(key: string, payload?: unknown): void {
  crepe?.editor.action((ctx) => ctx.get(commandsCtx).call(key, payload));
}

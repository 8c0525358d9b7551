// The editor host: the page's single editor instance inside #editor. A file's
// text becomes an instance (its front-matter block set aside) and the instance
// becomes text again on save. It also decides when the document counts as
// changed, by comparing the editor's Markdown with the baseline taken at the
// last load or save.

import { Crepe } from '@milkdown/crepe';
import { commandsCtx, editorViewCtx, serializerCtx } from '@milkdown/kit/core';
import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { findPlugin, resetFind } from './find';
import { codeFindHighlights } from './find_code';
import { joinFrontMatter, splitFrontMatter } from './front_matter';
import { useFaithfulNodes } from './markdown';
import { proxyPictureAddress } from './pictures';
import { useFastSyncPlugins } from './sync_plugins';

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
/**
 * The last document serialised and its Markdown. A document node never
 * changes and equal documents serialise alike, so the dirty check, the status
 * line and a save after the same pause share one serialisation.
 */
let serialised: { doc: Node; markdown: string } | null = null;
/** The editor element's style object, held so that the flag set on it below stays. */
let anchoredStyle: CSSStyleDeclaration | null = null;

function rememberMarkdown(doc: Node, markdown: string): void {
  serialised = { doc, markdown };
}

function markdownOf(instance: Crepe): string {
  return instance.editor.action((ctx) => {
    const doc = ctx.get(editorViewCtx).state.doc;
    if (serialised && (serialised.doc === doc || serialised.doc.eq(doc))) return serialised.markdown;
    const markdown = ctx.get(serializerCtx)(doc);
    rememberMarkdown(doc, markdown);
    return markdown;
  });
}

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
  serialised = null;

  const next = new Crepe({
    root: host,
    defaultValue: markdown,
    // The find highlights inside code blocks.
    featureConfigs: {
      [Crepe.Feature.CodeMirror]: { extensions: [codeFindHighlights] },
      // Local pictures are shown through the page's picture addresses.
      [Crepe.Feature.ImageBlock]: { proxyDomURL: proxyPictureAddress },
    },
  });
  useFaithfulNodes(next.editor);
  await useFastSyncPlugins(next.editor);
  // The find panel starts empty for every document; its highlight plugin is
  // one object shared by all instances.
  resetFind();
  next.editor.use($prose(() => findPlugin));
  let reportedDoc: Node | null = null;
  next.on((listener) => {
    // The kit reports the document and then its Markdown, both of one change.
    listener.updated((_ctx, doc) => {
      reportedDoc = doc;
    });
    listener.markdownUpdated((_ctx, updated) => {
      if (reportedDoc) rememberMarkdown(reportedDoc, updated);
      dirtyCallback(updated !== baseline);
    });
  });
  await next.create();
  crepe = next;
  // The web view has no scroll anchoring of its own, so ProseMirror keeps
  // the scroll position itself after every change, by hit-testing the window
  // from the top down; on a big document that costs 5–10 ms per probe and
  // over 100 ms per key press. The edits that a user makes happen at the
  // caret, which stays where it is without that help. ProseMirror skips it
  // when the element's style reports the property.
  anchoredStyle = next.editor.action((ctx) => ctx.get(editorViewCtx).dom.style);
  anchoredStyle.overflowAnchor = 'auto';
  baseline = markdownOf(next);
}

/** The editor's Markdown without the front-matter block; empty without an instance. */
export function getEditorMarkdown(): string {
  return crepe ? markdownOf(crepe) : '';
}

/** The complete Markdown as saved and exported; empty without an instance. */
export function getFullMarkdown(): string {
  return crepe ? joinFrontMatter(frontMatter, markdownOf(crepe)) : '';
}

/**
 * Both forms of the current text from one serialisation, or null while there
 * is no instance (before the first one, or while it is being replaced).
 */
export function getMarkdownSnapshot(): MarkdownSnapshot | null {
  if (!crepe) return null;
  const body = markdownOf(crepe);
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
  return crepe !== null && markdownOf(crepe) !== baseline;
}

/** The instance's ProseMirror view, or null when there is no instance. */
export function getEditorView(): EditorView | null {
  return crepe ? crepe.editor.action((ctx) => ctx.get(editorViewCtx)) : null;
}

/** Runs an editor command registered under `key`; nothing without an instance. */
export function runEditorCommand(key: string, payload?: unknown): void {
  crepe?.editor.action((ctx) => ctx.get(commandsCtx).call(key, payload));
}

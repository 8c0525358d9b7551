// The editor host: the page's single editor instance inside #editor. A file's
// text becomes an instance (its front-matter block set aside) and the instance
// becomes text again on save: the file's own text for every block the user
// left alone, the kit's Markdown only for blocks that changed. It also decides
// when the document counts as changed, by comparing that text with the
// baseline taken at the last load or save.

import type { CrepeBuilder } from '@milkdown/crepe/builder';
import {
  commandsCtx,
  editorStateOptionsCtx,
  editorViewCtx,
  parserCtx,
  remarkCtx,
  remarkStringifyOptionsCtx,
  schemaCtx,
  serializerCtx,
} from '@milkdown/kit/core';
import { headingIdGenerator, headingSchema } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { useChangeListener } from './change_listener';
import { prefetchCodeBlocksFor } from './code_blocks';
import { buildEditorKit } from './editor_kit';
import { findPlugin } from './find';
import { prefetchTypesetterFor } from './formula_typesetter';
import { firstScreenIn, handOverFirstScreen } from './first_screen_handover';
import { joinFrontMatter, splitFrontMatter } from './front_matter';
import { useLightListItems } from './list_item_view';
import { useOutline } from './outline';
import { useFaithfulNodes } from './markdown';
import { detectLineEnd, detectStyle, styleHandlers, type StringifyStyle } from './markdown_style';
import { pictureIntakePlugin } from './picture_intake';
import { SourceDocument } from './source_blocks';
import { useFastSyncPlugins, withHeadingIds } from './sync_plugins';
import { useHeadingViews } from './heading_view';
import { useLightTables } from './table_view';
import { CountsSum, countWords, type TextCounts } from './text_counts';
import { useVirtualCaret } from './virtual_caret';

export { splitFrontMatter } from './front_matter';

/** Called with the outcome of every comparison with the baseline. */
export type DirtyCallback = (dirty: boolean) => void;

/** The document's text at one moment: the editor's Markdown and the saved form. */
export interface MarkdownSnapshot {
  /** The editor's Markdown, without the front-matter block. */
  body: string;
  /** What a save writes: a byte-order mark and the front-matter block, if any, then the body. */
  full: string;
}

let crepe: CrepeBuilder | null = null;
let root: HTMLElement | null = null;
let dirtyCallback: DirtyCallback = () => undefined;
let baseline = '';
let frontMatter = '';
/** The byte-order mark the file began with, or empty. */
let byteOrderMark = '';
/** The loaded body's text behind the current instance's blocks. */
let source: SourceDocument | null = null;
/** The kit's serialiser of the current instance: the whole document in its own style. */
let wholeDocument: ((doc: Node) => string) | null = null;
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

function markdownOfDoc(doc: Node): string {
  if (serialised && (serialised.doc === doc || serialised.doc.eq(doc))) return serialised.markdown;
  let markdown: string | null = null;
  if (source) {
    try {
      markdown = source.markdown(doc);
    } catch (error) {
      // A fault in keeping the file's text must never keep the document
      // from being saved: from here on it is written as the kit writes it.
      console.error('Writing the file as the kit writes it:', error);
      source = null;
    }
  }
  markdown ??= wholeDocument ? wholeDocument(doc) : '';
  rememberMarkdown(doc, markdown);
  return markdown;
}

function markdownOf(instance: CrepeBuilder): string {
  return instance.editor.action((ctx) => markdownOfDoc(ctx.get(editorViewCtx).state.doc));
}

/**
 * Remembers the root and the callback without building an instance: the
 * first `loadMarkdown` builds the one instance, with its document.
 */
export function prepareEditor(rootElement: HTMLElement, onDirty: DirtyCallback): void {
  root = rootElement;
  dirtyCallback = onDirty;
}

/** Remembers the root and the callback and builds the first, empty instance. */
export async function initEditor(rootElement: HTMLElement, onDirty: DirtyCallback): Promise<void> {
  prepareEditor(rootElement, onDirty);
  await createInstance('');
}

/** Builds an empty instance when there is none yet (nothing was loaded). */
export async function ensureEditor(): Promise<void> {
  if (!crepe) await createInstance('');
}

/** Sets the front-matter block aside and rebuilds the editor with the body. */
export async function loadMarkdown(text: string): Promise<void> {
  byteOrderMark = text.startsWith('\uFEFF') ? '\uFEFF' : '';
  const { frontmatter, body } = splitFrontMatter(text.slice(byteOrderMark.length));
  frontMatter = frontmatter;
  await createInstance(body);
}

/** Runs `write` with `style` laid over the writer's options, then puts them back. */
function withOptions<T>(
  options: Record<string, unknown>,
  style: StringifyStyle | undefined,
  write: () => T,
): T {
  if (!style) return write();
  const saved = Object.entries(style).map(([key]) => [key, key in options, options[key]] as const);
  Object.assign(options, style);
  try {
    return write();
  } finally {
    for (const [key, present, value] of saved) {
      if (present) options[key] = value;
      else delete options[key];
    }
  }
}

function fullText(body: string): string {
  return byteOrderMark + joinFrontMatter(frontMatter, body);
}

/**
 * Builds the instance's first document from the body itself, block by block,
 * so that every top-level node is known to come from its slice of the text,
 * and keeps the kit's own later changes of derived attributes (heading ids,
 * list labels) from counting as edits.
 */
function useSourceDocument(instance: CrepeBuilder, body: string): void {
  const eol = detectLineEnd(frontMatter + body);
  instance.editor.config((ctx) => {
    ctx.update(editorStateOptionsCtx, (override) => (options) => {
      const serializer = ctx.get(serializerCtx);
      // The kit's Markdown writer reads these options at every use, so the
      // style found in the text below still reaches it.
      const writerOptions = ctx.get(remarkStringifyOptionsCtx) as Record<string, unknown>;
      const serialize = (doc: Node, style?: StringifyStyle) =>
        withOptions(writerOptions, style, () => serializer(doc));
      wholeDocument = serializer;
      // The headings get their ids here, not from a change right after the
      // document is shown.
      const giveHeadingIds = (doc: Node) =>
        withHeadingIds(doc, headingSchema.type(ctx), ctx.get(headingIdGenerator.key));
      try {
        source = new SourceDocument(body, ctx.get(remarkCtx), ctx.get(schemaCtx), serialize, {
          eol,
          separateFromFrontMatter: frontMatter !== '',
          inspect: (tree) => {
            const style = detectStyle(tree, body);
            Object.assign(writerOptions, style.stringify);
            writerOptions.handlers = { ...(writerOptions.handlers as object), ...styleHandlers(style) };
          },
        });
        const doc = giveHeadingIds(source.doc);
        source.carryOrigins(source.doc, doc);
        return { ...override(options), doc };
      } catch (error) {
        console.error('Opening the file as the kit reads it:', error);
        source = null;
        return { ...override(options), doc: giveHeadingIds(ctx.get(parserCtx)(body)) };
      }
    });
  });
  instance.editor.use(
    $prose(
      () =>
        new Plugin({
          key: new PluginKey('QUILTPAD_SOURCE_BLOCKS'),
          state: {
            init: () => null,
            apply: (tr, _value, before, after) => {
              if (tr.docChanged && tr.getMeta('addToHistory') === false) {
                source?.carryOrigins(before.doc, after.doc);
              }
              return null;
            },
          },
        }),
    ),
  );
}

/** The elements of the instance's top-level blocks, as far as the first screen has blocks (and a few more). */
function topBlocks(instance: CrepeBuilder, firstScreen: HTMLElement): Element[] {
  const wanted = (firstScreen.firstElementChild?.childElementCount ?? 0) + 8;
  return instance.editor.action((ctx) => {
    const view = ctx.get(editorViewCtx);
    const blocks: Element[] = [];
    view.state.doc.forEach((_node, offset) => {
      if (blocks.length >= wanted) return;
      const dom = view.nodeDOM(offset);
      if (dom instanceof Element) blocks.push(dom);
    });
    return blocks;
  });
}

/** Told of every instance about to be replaced, while it still shows its document. */
let onLeaving: ((view: EditorView) => void) | null = null;

/** Sets what is told of an instance (its view) just before another one takes its place. */
export function setInstanceLeaving(listener: (view: EditorView) => void): void {
  onLeaving = listener;
}

function leaveInstance(instance: CrepeBuilder): void {
  try {
    onLeaving?.(instance.editor.action((ctx) => ctx.get(editorViewCtx)));
  } catch (error) {
    console.error('An instance left untold:', error);
  }
}

async function createInstance(markdown: string): Promise<void> {
  const host = root;
  if (!host) throw new Error('The editor has not been initialised');

  // The old instance is gone from here on, so nothing reads or saves a
  // half-replaced document.
  const previous = crepe;
  crepe = null;
  if (previous) {
    leaveInstance(previous);
    await previous.destroy();
  }
  // The start-up document's first screen stays on screen while its editor is built.
  const firstScreen = firstScreenIn(host);
  host.replaceChildren(...(firstScreen ? [firstScreen] : []));
  serialised = null;
  source = null;
  wholeDocument = null;

  // The formula typesetter and the code blocks' code editor are fetched
  // while the text is being read, when it may need them.
  prefetchTypesetterFor(markdown);
  prefetchCodeBlocksFor(markdown);
  // The document is built from the text below, not by the kit's parser.
  const next = buildEditorKit(host);
  useFaithfulNodes(next.editor);
  useLightListItems(next.editor);
  useLightTables(next.editor);
  useHeadingViews(next.editor);
  useVirtualCaret(next.editor);
  useSourceDocument(next, markdown);
  await useFastSyncPlugins(next.editor);
  await useChangeListener(next.editor);
  // Find's plugin is one object shared by all instances; its matches live in
  // each instance's own state.
  next.editor.use($prose(() => findPlugin));
  next.editor.use($prose(() => pictureIntakePlugin()));
  useOutline(next.editor);
  next.on((listener) => {
    // The kit reports the document 200 ms after the last change; its text
    // costs only the blocks that changed.
    listener.updated((_ctx, doc) => {
      dirtyCallback(markdownOfDoc(doc) !== baseline);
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
  if (firstScreen) {
    handOverFirstScreen(firstScreen, host, topBlocks(next, firstScreen));
    performance.mark('first-screen-replaced', { detail: { scrollTop: host.scrollTop } });
  }
  baseline = markdownOf(next);
}

/**
 * The word and character counts of the complete Markdown (what
 * `getFullMarkdown` gives), from counts kept per block: an edit recounts the
 * block it changed only.
 */
export function getTextCounts(): TextCounts {
  if (!crepe) return countWords('');
  const doc = crepe.editor.action((ctx) => ctx.get(editorViewCtx).state.doc);
  if (source) {
    try {
      const { words, chars } = new CountsSum()
        .addText(byteOrderMark)
        .addText(frontMatter)
        .add(source.counts(doc)).counts;
      return { words, chars };
    } catch (error) {
      // The text itself is not in doubt: it is only counted as a whole.
      console.error('Counting the whole text:', error);
    }
  }
  return countWords(fullText(markdownOfDoc(doc)));
}

/** The editor's Markdown without the front-matter block; empty without an instance. */
export function getEditorMarkdown(): string {
  return crepe ? markdownOf(crepe) : '';
}

/** The complete Markdown as saved and exported; empty without an instance. */
export function getFullMarkdown(): string {
  return crepe ? fullText(markdownOf(crepe)) : '';
}

/**
 * Both forms of the current text from one serialisation, or null while there
 * is no instance (before the first one, or while it is being replaced).
 */
export function getMarkdownSnapshot(): MarkdownSnapshot | null {
  if (!crepe) return null;
  const body = markdownOf(crepe);
  return { body, full: fullText(body) };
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

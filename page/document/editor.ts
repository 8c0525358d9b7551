// A document's editor: one editor instance inside its root element. A file's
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

/** What a `DocumentEditor` is told and given besides its root element. */
export interface EditorOptions {
  /** Called with the outcome of every comparison with the baseline (200 ms after the last change). */
  onReport?: DirtyCallback;
  /** Called after every transaction that changed the document, before anything is painted. */
  onChange?: () => void;
  /** Extra ProseMirror plugins, made afresh for every instance. */
  plugins?: () => Plugin[];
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

/**
 * One document's editor: the instance inside `root` (none until the first
 * `load` or `ensure`, and none while it is being replaced), the text it was
 * built from and the baseline it is compared with.
 */
export class DocumentEditor {
  private crepe: CrepeBuilder | null = null;
  private baseline = '';
  private frontMatter = '';
  /** The byte-order mark the file began with, or empty. */
  private byteOrderMark = '';
  /** The loaded body's text behind the current instance's blocks. */
  private source: SourceDocument | null = null;
  /** The kit's serialiser of the current instance: the whole document in its own style. */
  private wholeDocument: ((doc: Node) => string) | null = null;
  /**
   * The last document serialised and its Markdown. A document node never
   * changes and equal documents serialise alike, so the dirty check, the status
   * line and a save after the same pause share one serialisation.
   */
  private serialised: { doc: Node; markdown: string } | null = null;
  /** The editor element's style object, held so that the flag set on it below stays. */
  private anchoredStyle: CSSStyleDeclaration | null = null;
  private destroyed = false;

  private readonly root: () => HTMLElement | null;

  /**
   * `root` is the element the instances are built in, or what gives it when
   * the first one is built (null: the page is not set up, and nothing is built).
   */
  constructor(
    root: HTMLElement | (() => HTMLElement | null),
    private readonly options: EditorOptions = {},
  ) {
    this.root = typeof root === 'function' ? root : () => root;
  }

  private markdownOfDoc(doc: Node): string {
    const serialised = this.serialised;
    if (serialised && (serialised.doc === doc || serialised.doc.eq(doc))) return serialised.markdown;
    let markdown: string | null = null;
    if (this.source) {
      try {
        markdown = this.source.markdown(doc);
      } catch (error) {
        // A fault in keeping the file's text must never keep the document
        // from being saved: from here on it is written as the kit writes it.
        console.error('Writing the file as the kit writes it:', error);
        this.source = null;
      }
    }
    markdown ??= this.wholeDocument ? this.wholeDocument(doc) : '';
    this.serialised = { doc, markdown };
    return markdown;
  }

  private markdownOf(instance: CrepeBuilder): string {
    return instance.editor.action((ctx) => this.markdownOfDoc(ctx.get(editorViewCtx).state.doc));
  }

  private fullText(body: string): string {
    return this.byteOrderMark + joinFrontMatter(this.frontMatter, body);
  }

  /** Builds an empty instance when there is none yet (nothing was loaded). */
  async ensure(): Promise<void> {
    if (!this.crepe) await this.createInstance('');
  }

  /** Sets the front-matter block aside and rebuilds the editor with the body. */
  async load(text: string): Promise<void> {
    this.byteOrderMark = text.startsWith('\uFEFF') ? '\uFEFF' : '';
    const { frontmatter, body } = splitFrontMatter(text.slice(this.byteOrderMark.length));
    this.frontMatter = frontmatter;
    await this.createInstance(body);
  }

  /** Takes the instance down; the editor builds no other one after this. */
  async destroy(): Promise<void> {
    this.destroyed = true;
    const previous = this.crepe;
    this.crepe = null;
    if (previous) await previous.destroy();
  }

  /**
   * Builds the instance's first document from the body itself, block by block,
   * so that every top-level node is known to come from its slice of the text,
   * and keeps the kit's own later changes of derived attributes (heading ids,
   * list labels) from counting as edits.
   */
  private useSourceDocument(instance: CrepeBuilder, body: string): void {
    const frontMatter = this.frontMatter;
    const eol = detectLineEnd(frontMatter + body);
    instance.editor.config((ctx) => {
      ctx.update(editorStateOptionsCtx, (override) => (options) => {
        const serializer = ctx.get(serializerCtx);
        // The kit's Markdown writer reads these options at every use, so the
        // style found in the text below still reaches it.
        const writerOptions = ctx.get(remarkStringifyOptionsCtx) as Record<string, unknown>;
        const serialize = (doc: Node, style?: StringifyStyle) =>
          withOptions(writerOptions, style, () => serializer(doc));
        this.wholeDocument = serializer;
        // The headings get their ids here, not from a change right after the
        // document is shown.
        const giveHeadingIds = (doc: Node) =>
          withHeadingIds(doc, headingSchema.type(ctx), ctx.get(headingIdGenerator.key));
        try {
          const source = new SourceDocument(body, ctx.get(remarkCtx), ctx.get(schemaCtx), serialize, {
            eol,
            separateFromFrontMatter: frontMatter !== '',
            inspect: (tree) => {
              const style = detectStyle(tree, body);
              Object.assign(writerOptions, style.stringify);
              writerOptions.handlers = { ...(writerOptions.handlers as object), ...styleHandlers(style) };
            },
          });
          this.source = source;
          const doc = giveHeadingIds(source.doc);
          source.carryOrigins(source.doc, doc);
          return { ...override(options), doc };
        } catch (error) {
          console.error('Opening the file as the kit reads it:', error);
          this.source = null;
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
                  this.source?.carryOrigins(before.doc, after.doc);
                }
                return null;
              },
            },
          }),
      ),
    );
  }

  /** Tells `onChange` of every transaction that changed the document, from the view's own update. */
  private changeWatcher(): Plugin {
    return new Plugin({
      view: () => ({
        update: (view, before) => {
          if (view.state.doc !== before.doc) this.options.onChange?.();
        },
      }),
    });
  }

  private async createInstance(markdown: string): Promise<void> {
    if (this.destroyed) throw new Error('The editor has been closed');
    const host = this.root();
    if (!host) throw new Error('The editor has not been initialised');

    // The old instance is gone from here on, so nothing reads or saves a
    // half-replaced document.
    const previous = this.crepe;
    this.crepe = null;
    if (previous) await previous.destroy();
    // The start-up document's first screen stays on screen while its editor is built.
    const firstScreen = firstScreenIn(host);
    host.replaceChildren(...(firstScreen ? [firstScreen] : []));
    this.serialised = null;
    this.source = null;
    this.wholeDocument = null;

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
    this.useSourceDocument(next, markdown);
    await useFastSyncPlugins(next.editor);
    await useChangeListener(next.editor);
    // Find's plugin is one object shared by all instances; its matches live in
    // each instance's own state.
    next.editor.use($prose(() => findPlugin));
    next.editor.use($prose(() => pictureIntakePlugin()));
    useOutline(next.editor);
    if (this.options.onChange) next.editor.use($prose(() => this.changeWatcher()));
    for (const plugin of this.options.plugins?.() ?? []) next.editor.use($prose(() => plugin));
    next.on((listener) => {
      // The kit reports the document 200 ms after the last change; its text
      // costs only the blocks that changed.
      listener.updated((_ctx, doc) => {
        this.options.onReport?.(this.markdownOfDoc(doc) !== this.baseline);
      });
    });
    await next.create();
    if (this.destroyed) {
      await next.destroy();
      throw new Error('The editor has been closed');
    }
    this.crepe = next;
    // The web view has no scroll anchoring of its own, so ProseMirror keeps
    // the scroll position itself after every change, by hit-testing the window
    // from the top down; on a big document that costs 5–10 ms per probe and
    // over 100 ms per key press. The edits that a user makes happen at the
    // caret, which stays where it is without that help. ProseMirror skips it
    // when the element's style reports the property.
    this.anchoredStyle = next.editor.action((ctx) => ctx.get(editorViewCtx).dom.style);
    this.anchoredStyle.overflowAnchor = 'auto';
    if (firstScreen) {
      handOverFirstScreen(firstScreen, host, topBlocks(next, firstScreen));
      performance.mark('first-screen-replaced', { detail: { scrollTop: host.scrollTop } });
    }
    this.baseline = this.markdownOf(next);
  }

  /**
   * The word and character counts of the complete Markdown (what
   * `fullMarkdown` gives), from counts kept per block: an edit recounts the
   * block it changed only.
   */
  textCounts(): TextCounts {
    if (!this.crepe) return countWords('');
    const doc = this.crepe.editor.action((ctx) => ctx.get(editorViewCtx).state.doc);
    if (this.source) {
      try {
        const { words, chars } = new CountsSum()
          .addText(this.byteOrderMark)
          .addText(this.frontMatter)
          .add(this.source.counts(doc)).counts;
        return { words, chars };
      } catch (error) {
        // The text itself is not in doubt: it is only counted as a whole.
        console.error('Counting the whole text:', error);
      }
    }
    return countWords(this.fullText(this.markdownOfDoc(doc)));
  }

  /** The editor's Markdown without the front-matter block; empty without an instance. */
  markdown(): string {
    return this.crepe ? this.markdownOf(this.crepe) : '';
  }

  /** The complete Markdown as saved and exported; empty without an instance. */
  fullMarkdown(): string {
    return this.crepe ? this.fullText(this.markdownOf(this.crepe)) : '';
  }

  /**
   * Both forms of the current text from one serialisation, or null while there
   * is no instance (before the first one, or while it is being replaced).
   */
  snapshot(): MarkdownSnapshot | null {
    if (!this.crepe) return null;
    const body = this.markdownOf(this.crepe);
    return { body, full: this.fullText(body) };
  }

  /**
   * Takes the editor's current Markdown as the new baseline, or the given text
   * when the caller knows what was actually written to disk.
   */
  refreshBaseline(markdown: string = this.markdown()): void {
    this.baseline = markdown;
  }

  /**
   * Compares the editor's Markdown with the baseline right now, without waiting
   * for the editor's delayed report. False without an instance.
   */
  differsFromBaseline(): boolean {
    return this.crepe !== null && this.markdownOf(this.crepe) !== this.baseline;
  }

  /** The instance's ProseMirror view, or null when there is no instance. */
  get view(): EditorView | null {
    return this.crepe ? this.crepe.editor.action((ctx) => ctx.get(editorViewCtx)) : null;
  }

  /** Runs an editor command registered under `key`; nothing without an instance. */
  runCommand(key: string, payload?: unknown): void {
    this.crepe?.editor.action((ctx) => ctx.get(commandsCtx).call(key, payload));
  }
}

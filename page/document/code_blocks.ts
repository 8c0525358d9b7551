// Code blocks (and display formulas, which are code blocks in the LaTeX
// language) draw their text in a code editor of their own, the kit's code
// block view. The view and the code editor under it are half a megabyte of
// script that a document without code blocks never needs, so the page starts
// without them: a code block shows its text in a plain stand-in, in the code
// font and editable as plain text, until they have been fetched, and then
// becomes the kit's view in place (a display formula waits for the formula
// typesetter too). The fetch starts
// when a document that may hold a code block is opened, or when a code block
// is first drawn.
//
// This module takes the place of the kit's code block module for the kit's
// own features (the build points their import here): it has the same
// configuration slice, which the features configure as they would the kit's,
// and the node view that the kit's component would register.

import type { Editor } from '@milkdown/kit/core';
import type { Ctx, MilkdownPlugin } from '@milkdown/kit/ctx';
import { codeBlockSchema } from '@milkdown/kit/preset/commonmark';
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import {
  Decoration,
  DecorationSet,
  type EditorView,
  type NodeView,
  type NodeViewConstructor,
} from '@milkdown/kit/prose/view';
import { $prose, $view } from '@milkdown/kit/utils';
import { codeBlockConfig, defaultConfig } from './code_block_config';
import { loadTypesetter, typesetterLoaded } from './formula_typesetter';

type CodeBlockKit = typeof import('./code_block_kit');

export { codeBlockConfig, defaultConfig };

let kit: CodeBlockKit | null = null;
let loading: Promise<CodeBlockKit> | null = null;
/** The kit's view constructor of each editor, once the code editor is in. */
const kitViews = new WeakMap<Ctx, NodeViewConstructor>();
/** Every stand-in on screen. */
const standIns = new Set<CodeBlockStandIn>();

const isFormula = (node: Node) => String(node.attrs.language ?? '').toLowerCase() === 'latex';

/** Whether the kit's view can draw the block now. */
function canDraw(node: Node): boolean {
  return kit !== null && (!isFormula(node) || typesetterLoaded());
}

/** Fetches the code block view and the code editor (once; a failed fetch is tried again by the next call). */
export function loadCodeBlockKit(): Promise<CodeBlockKit> {
  loading ??= import('./code_block_kit').then(
    (module) => {
      kit = module;
      upgradeStandIns();
      return module;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

function fetchQuietly(formula: boolean): void {
  loadCodeBlockKit().catch((error: unknown) => console.error('The code block view did not load:', error));
  if (formula) {
    loadTypesetter().then(
      () => upgradeStandIns(),
      (error: unknown) => console.error('The formula typesetter did not load:', error),
    );
  }
}

/** Starts fetching the code block view when `markdown` may hold a fenced code block or a display formula. */
export function prefetchCodeBlocksFor(markdown: string): void {
  if (kit === null && /```|~~~|\$\$/.test(markdown)) fetchQuietly(false);
}

/** While a composition is under way the block stays as it is; the kit's view takes its place after. */
const COMPOSITION_RETRY_MS = 200;

/**
 * A code block's text in the code font, editable as plain text, until the
 * kit's view can take its place: typed into right after it was made (a
 * fence typed and then the code), it loses no key while the code editor is
 * on its way, and the caret moves into the code editor when it arrives.
 */
class CodeBlockStandIn implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement;

  constructor(
    public node: Node,
    readonly view: EditorView,
    readonly getPos: () => number | undefined,
  ) {
    // The same elements as the kit's view shows for a block out of view.
    this.dom = document.createElement('div');
    this.dom.className = 'milkdown-code-block';
    const pre = document.createElement('pre');
    pre.className = 'milkdown-code-block-placeholder';
    this.contentDOM = document.createElement('code');
    pre.append(this.contentDOM);
    this.dom.append(pre);
    standIns.add(this);
    fetchQuietly(isFormula(node));
  }

  update(node: Node): boolean {
    if (node.type !== this.node.type) return false;
    // Once the kit's view can draw it, the block is drawn anew by it.
    if (canDraw(node)) {
      if (!this.view.composing) return false;
      setTimeout(upgradeStandIns, COMPOSITION_RETRY_MS);
    }
    if (isFormula(node) && !isFormula(this.node)) fetchQuietly(true);
    this.node = node;
    return true;
  }

  selectNode(): void {
    this.dom.classList.add('selected');
  }

  deselectNode(): void {
    this.dom.classList.remove('selected');
  }

  destroy(): void {
    standIns.delete(this);
  }
}

const UPGRADE = new PluginKey<DecorationSet>('QUILTPAD_CODE_BLOCK_UPGRADE');

/**
 * Marks the given blocks for one update of the view. A block whose decorations
 * change is offered the change, which a stand-in that the kit's view can
 * replace turns down; the editor then builds that block's view anew.
 */
const upgradePlugin = new Plugin<DecorationSet>({
  key: UPGRADE,
  state: {
    init: () => DecorationSet.empty,
    apply: (tr, marks) => {
      const positions = tr.getMeta(UPGRADE) as number[] | undefined;
      if (!positions) {
        // Transactions appended to the marking one are drawn with it.
        if (tr.getMeta('appendedTransaction')) return marks.map(tr.mapping, tr.doc);
        return DecorationSet.empty;
      }
      const decorations = positions.flatMap((pos) => {
        const node = tr.doc.nodeAt(pos);
        return node ? [Decoration.node(pos, pos + node.nodeSize, {}, { upgrade: true })] : [];
      });
      return DecorationSet.create(tr.doc, decorations);
    },
  },
  props: { decorations: (state) => UPGRADE.getState(state) },
});

/** Has every editor replace the stand-ins that the kit's view can now draw. */
function upgradeStandIns(): void {
  const byView = new Map<EditorView, number[]>();
  for (const standIn of standIns) {
    const pos = standIn.getPos();
    if (pos === undefined || standIn.view.isDestroyed || !canDraw(standIn.node)) continue;
    byView.set(standIn.view, [...(byView.get(standIn.view) ?? []), pos]);
  }

  for (const [view, positions] of byView) {
    try {
      view.dispatch(view.state.tr.setMeta(UPGRADE, positions).setMeta('addToHistory', false));
    } catch (error) {
      // The blocks stay stand-ins until their text changes.
      console.error('Code blocks could not be drawn anew:', error);
    }
  }
}

/** The code block view: the kit's once it is in, a stand-in until then. */
export const codeBlockView = $view(codeBlockSchema.node, (ctx): NodeViewConstructor => {
  return (node, view, getPos, decorations, innerDecorations) => {
    if (kit && canDraw(node)) {
      let kitView = kitViews.get(ctx);
      if (!kitView) {
        kitView = kit.codeBlockViews(ctx);
        kitViews.set(ctx, kitView);
      }
      return kitView(node, view, getPos, decorations, innerDecorations);
    }
    return new CodeBlockStandIn(node, view, getPos);
  };
});

/** What the kit's code block component brings: its view and its configuration. */
export const codeBlockComponent: MilkdownPlugin[] = [codeBlockView, codeBlockConfig].flat();

/**
 * Code blocks for an editor built from the kit's features, in the place of
 * the kit's code block feature (which the formula feature requires).
 */
export function useCodeBlocks(editor: Editor): void {
  editor
    .config((ctx) => {
      // The flag that the kit's code block feature sets, read by the features after it.
      ctx
        .use<string[], 'FeaturesCtx'>('FeaturesCtx')
        .update((features) => (features.includes('code-mirror') ? features : [...features, 'code-mirror']));
    })
    .use(codeBlockComponent)
    .use($prose(() => upgradePlugin));
}

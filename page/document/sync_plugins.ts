// The editor kit keeps heading ids and ordered-list labels in step with the
// document by walking every node of it after each change, the text of every
// paragraph included. On a big document that walk costs more than the key
// press itself. These are the same two plugins with these differences, none
// of which changes what they do:
//   - the walk does not enter textblocks (paragraphs, headings, code blocks),
//     whose content is inline and so can hold neither headings nor lists;
//   - there is no walk at all when the change stays inside one textblock
//     (typing in a paragraph) of a document whose walk found nothing to
//     change: the headings, the lists and their order are then as they were,
//     and so are the ids and labels they call for; typing in a heading is
//     such a change too while the heading's own id stays as it was;
//   - the document a file opens with has its heading ids already
//     (`withHeadingIds`), so the editor does not change every heading of it
//     right after it is shown, with the full layout that costs.

import type { Editor } from '@milkdown/kit/core';
import { Fragment, type Node, type NodeType } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import {
  bulletListSchema,
  headingIdGenerator,
  headingSchema,
  listItemSchema,
  orderedListSchema,
  syncHeadingIdPlugin,
  syncListOrderPlugin,
} from '@milkdown/kit/preset/commonmark';
import { $prose } from '@milkdown/kit/utils';

/**
 * The one textblock a change stays inside, before and after it: the same
 * block at the same depth in both documents. Null when the change reaches
 * beyond one textblock; `unchanged` when the documents are equal.
 */
function changedTextblock(before: Node, after: Node): { before: Node; after: Node } | 'unchanged' | null {
  const start = before.content.findDiffStart(after.content);
  if (start === null) return 'unchanged';
  const end = before.content.findDiffEnd(after.content);
  if (!end) return 'unchanged';
  // Where the change repeats a neighbouring character the two ends overlap.
  const inOne = (doc: Node, a: number, b: number) => {
    const from = doc.resolve(Math.min(a, b));
    const to = doc.resolve(Math.max(a, b));
    return from.sameParent(to) && from.parent.isTextblock ? from : null;
  };
  const old = inOne(before, start, end.a);
  const now = inOne(after, start, end.b);
  if (!old || !now || old.depth !== now.depth) return null;
  return { before: old.parent, after: now.parent };
}

/**
 * True when `after` differs from `before` only inside one textblock, the same
 * one in both, and that block is not of type `except`. Equal documents count.
 */
export function changedWithinTextblock(before: Node, after: Node, except?: NodeType): boolean {
  const changed = changedTextblock(before, after);
  if (changed === 'unchanged') return true;
  return changed !== null && changed.before.type !== except && changed.after.type !== except;
}

/** Documents whose headings all carry the ids they call for. */
const settledIds = new WeakSet<Node>();

/** The ids in document order: the heading's own, then "-#2", "-#3", ... for repeats; null for an empty heading. */
function headingIdSequence(getId: (node: Node) => string): (heading: Node) => string | null {
  const seen = new Map<string, number>();
  return (heading) => {
    if (heading.textContent.trim().length === 0) return null;
    const id = getId(heading);
    const count = (seen.get(id) ?? 0) + 1;
    seen.set(id, count);
    return count > 1 ? `${id}-#${count}` : id;
  };
}

/**
 * `doc` with every non-empty heading carrying the id the heading-id plugin
 * gives it. Nodes holding no heading whose id changes stay the same objects.
 */
export function withHeadingIds(doc: Node, headingType: NodeType, getId: (node: Node) => string): Node {
  const next = headingIdSequence(getId);
  const give = (node: Node): Node => {
    if (node.type === headingType) {
      const id = next(node);
      if (id === null || node.attrs.id === id) return node;
      return headingType.create({ ...node.attrs, id }, node.content, node.marks);
    }
    if (node.isTextblock || node.isLeaf) return node;
    let changed = false;
    const children: Node[] = [];
    node.forEach((child) => {
      const given = give(child);
      changed ||= given !== child;
      children.push(given);
    });
    return changed ? node.copy(Fragment.from(children)) : node;
  };
  const result = give(doc);
  settledIds.add(result);
  return result;
}

/** Whether a node holds a heading somewhere inside, by node: a node never changes. */
const holdsHeading = new WeakMap<Node, boolean>();

function holds(node: Node, headingType: NodeType): boolean {
  if (node.isTextblock || node.isLeaf) return false;
  let found = holdsHeading.get(node);
  if (found === undefined) {
    found = false;
    node.descendants((child) => {
      if (child.type === headingType) found = true;
      return !found && !child.isTextblock;
    });
    holdsHeading.set(node, found);
  }
  return found;
}

/**
 * Calls `visit` with every heading of `doc` and its position, in document
 * order. It enters only the blocks that hold a heading; which ones do is
 * known from the last time for every block the last change left alone, so
 * after typing the walk is one look at each top-level block.
 */
function forEachHeading(doc: Node, headingType: NodeType, visit: (heading: Node, pos: number) => void): void {
  const enter = (parent: Node, start: number) => {
    parent.forEach((child, offset) => {
      const pos = start + offset;
      if (child.type === headingType) visit(child, pos);
      else if (holds(child, headingType)) enter(child, pos + 1);
    });
  };
  enter(doc, 0);
}

/** True when typing in `before` made `after` without touching the heading ids: not a heading, or one whose id stays. */
function sameIdCalledFor(
  before: Node,
  after: Node,
  headingType: NodeType,
  getId: (node: Node) => string,
): boolean {
  if (before.type !== headingType && after.type !== headingType) return true;
  if (before.type !== after.type) return false;
  const filled = (node: Node) => node.textContent.trim().length > 0;
  if (filled(before) !== filled(after)) return false;
  return !filled(after) || getId(before) === getId(after);
}

/**
 * Gives every non-empty heading the id the kit would, numbering repeats
 * ("-#2", ...). The ids follow a change in the same transaction, so typing
 * in a heading redraws it once and undoing the typing undoes its id too.
 */
export const syncHeadingIds = $prose((ctx) => {
  const key = new PluginKey('MILKDOWN_HEADING_ID');
  let view: EditorView | null = null;

  /** The transaction that gives the headings of `state` their ids, or null when they have them. */
  const idTransaction = (state: EditorState): Transaction | null => {
    const nextId = headingIdSequence(ctx.get(headingIdGenerator.key));
    const headingType = headingSchema.type(ctx);
    const tr = state.tr.setMeta('addToHistory', false).setMeta(key, true);
    let found = false;
    forEachHeading(state.doc, headingType, (node, pos) => {
      const id = nextId(node);
      if (id !== null && node.attrs.id !== id) {
        found = true;
        tr.setNodeMarkup(pos, undefined, { ...node.attrs, id });
      }
    });
    if (found) return tr;
    settledIds.add(state.doc);
    return null;
  };

  return new Plugin({
    key,
    view: (editorView) => {
      view = editorView;
      // A document not built with its ids gets them once it is shown.
      if (!settledIds.has(editorView.state.doc) && !editorView.composing) {
        const tr = idTransaction(editorView.state);
        if (tr) editorView.dispatch(tr);
      }
      return {
        destroy: () => {
          view = null;
        },
      };
    },
    appendTransaction: (transactions, oldState, newState) => {
      const doc = newState.doc;
      if (doc === oldState.doc) return null;
      // The ids of a composition in progress wait for its end, which changes the document again.
      if (view?.composing) return null;
      // The ids just given, and nothing else.
      if (transactions.every((tr) => tr.getMeta(key))) {
        settledIds.add(doc);
        return null;
      }
      if (settledIds.has(oldState.doc)) {
        const changed = changedTextblock(oldState.doc, doc);
        const headingType = headingSchema.type(ctx);
        if (
          changed === 'unchanged' ||
          (changed &&
            sameIdCalledFor(changed.before, changed.after, headingType, ctx.get(headingIdGenerator.key)))
        ) {
          settledIds.add(doc);
          return null;
        }
      }
      return idTransaction(newState);
    },
  });
});

/** Keeps the labels ("1.", "2.", ...) of ordered list items current. */
export const syncListOrder = $prose((ctx) => {
  // Documents whose ordered lists all carry the labels they call for.
  const settled = new WeakSet<Node>();

  const syncLabels = (
    transactions: readonly Transaction[],
    oldState: EditorState,
    newState: EditorState,
  ): Transaction | null => {
    if (
      !newState.selection ||
      transactions.some((tr) => tr.getMeta('addToHistory') === false || !tr.isGeneric)
    ) {
      return null;
    }
    if (settled.has(oldState.doc) && changedWithinTextblock(oldState.doc, newState.doc)) {
      settled.add(newState.doc);
      return null;
    }
    const orderedListType = orderedListSchema.type(ctx);
    const bulletListType = bulletListSchema.type(ctx);
    const listItemType = listItemSchema.type(ctx);

    // Sets the expected label on `attrs`; true when it changed.
    const label = (attrs: Record<string, unknown>, index: number, order = 1): boolean => {
      const expected = `${index + order}.`;
      if (attrs.label === expected) return false;
      attrs.label = expected;
      return true;
    };

    let tr = newState.tr;
    let needDispatch = false;

    newState.doc.descendants((node: Node, pos: number, parent: Node | null, index: number) => {
      if (node.type === bulletListType) {
        const base = node.maybeChild(0);
        if (base?.type === listItemType && base.attrs.listType === 'ordered') {
          needDispatch = true;
          tr.setNodeMarkup(pos, orderedListType, { spread: true });
          node.descendants((child: Node, childPos: number, _parent: Node | null, childIndex: number) => {
            if (child.type === listItemType) {
              const attrs = { ...child.attrs };
              if (label(attrs, childIndex)) tr = tr.setNodeMarkup(childPos, undefined, attrs);
            }
            return false;
          });
        }
      } else if (node.type === listItemType && parent?.type === orderedListType) {
        const attrs = { ...node.attrs };
        let changed = false;
        if (attrs.listType !== 'ordered') {
          attrs.listType = 'ordered';
          changed = true;
        }
        if (parent.maybeChild(0))
          changed = label(attrs, index, (parent.attrs.order as number | undefined) ?? 1);
        if (changed) {
          tr = tr.setNodeMarkup(pos, undefined, attrs);
          needDispatch = true;
        }
      }
      return !node.isTextblock;
    });

    if (!needDispatch) settled.add(newState.doc);
    return needDispatch ? tr.setMeta('addToHistory', false) : null;
  };

  return new Plugin({ key: new PluginKey('MILKDOWN_KEEP_LIST_ORDER'), appendTransaction: syncLabels });
});

/** Puts these plugins in place of the kit's own; call before the editor is created. */
export async function useFastSyncPlugins(editor: Editor): Promise<void> {
  await editor.remove([syncHeadingIdPlugin, syncListOrderPlugin]);
  editor.use([syncHeadingIds, syncListOrder].flat());
}

// Pictures that arrive in the document by an in-memory or data address (the
// web view inserts a pasted picture as an image with a blob: address; pasted
// HTML can carry data: addresses) are taken over at once: their bytes become a
// file beside the note, or are kept in memory for an untitled one, and the
// image refers to that relative path instead.

import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { dataAddressBytes, keepPicture } from './picture_store';
import { heldAddresses } from './pictures';

const IMAGE_NODES = new Set(['image', 'image-block']);

/** Addresses being taken over right now, so that each is read once. */
const inProgress = new Set<string>();

function needsIntake(src: string): boolean {
  return (
    (src.startsWith('blob:') || src.startsWith('data:')) && !heldAddresses().has(src) && !inProgress.has(src)
  );
}

/** The range of the new document that the transactions changed, or null. */
function changedRange(transactions: readonly Transaction[], doc: Node): [number, number] | null {
  let from = Infinity;
  let to = -Infinity;
  for (const tr of transactions) {
    const maps = tr.mapping.maps;
    maps.forEach((map, index) => {
      map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
        let start = newStart;
        let end = newEnd;
        for (let later = index + 1; later < maps.length; later++) {
          start = maps[later].map(start, -1);
          end = maps[later].map(end, 1);
        }
        from = Math.min(from, start);
        to = Math.max(to, end);
      });
    });
  }
  if (from > to) return null;
  return [Math.max(0, from), Math.min(doc.content.size, to)];
}

async function readAddress(src: string): Promise<Blob | null> {
  if (src.startsWith('data:')) {
    const bytes = dataAddressBytes(src);
    return bytes ? new Blob([new Uint8Array(bytes)]) : null;
  }
  try {
    return await (await fetch(src)).blob();
  } catch {
    return null;
  }
}

async function takeOver(view: EditorView, src: string): Promise<void> {
  inProgress.add(src);
  try {
    const blob = await readAddress(src);
    if (!blob) return;
    const relative = await keepPicture(blob).catch(() => null);
    if (relative === null || view.isDestroyed) return;
    const tr = view.state.tr;
    view.state.doc.descendants((node: Node, pos: number) => {
      if (!IMAGE_NODES.has(node.type.name)) return true;
      if (node.attrs.src === src) tr.setNodeAttribute(pos, 'src', relative);
      return false;
    });
    if (tr.docChanged) view.dispatch(tr);
  } finally {
    inProgress.delete(src);
  }
}

/** The plugin that takes over pictures arriving by in-memory or data addresses. */
export function pictureIntakePlugin(): Plugin {
  let editorView: EditorView | null = null;
  const scan = (before: EditorState, state: EditorState, range: [number, number]) => {
    if (!editorView) return;
    const view = editorView;
    const arrived = new Set<string>();
    state.doc.nodesBetween(range[0], range[1], (node: Node) => {
      if (!IMAGE_NODES.has(node.type.name)) return true;
      const src = String(node.attrs.src ?? '');
      if (needsIntake(src)) arrived.add(src);
      return false;
    });
    if (arrived.size === 0) return;
    // A picture the document already had (the file's own, or one moved
    // within it) is no arrival.
    before.doc.descendants((node: Node) => {
      if (!IMAGE_NODES.has(node.type.name)) return true;
      arrived.delete(String(node.attrs.src ?? ''));
      return false;
    });
    for (const src of arrived) void takeOver(view, src);
  };
  return new Plugin({
    view(view) {
      // Pictures the file itself gives by such addresses stay as the author wrote them.
      editorView = view;
      return {
        destroy() {
          editorView = null;
        },
      };
    },
    appendTransaction(transactions, before, state) {
      if (!transactions.some((tr) => tr.docChanged)) return null;
      const range = changedRange(transactions, state.doc);
      // Read after this transaction is applied; the take-over dispatches its own.
      if (range) queueMicrotask(() => scan(before, state, range));
      return null;
    },
  });
}

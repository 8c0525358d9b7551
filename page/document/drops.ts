// Files and addresses dropped onto the window (the host hands them over with
// the drop point): a Markdown file opens through the ordinary open, a picture
// becomes a file beside the note and is inserted where it was dropped, a web
// or mail address becomes a link there; anything else is refused with a message.

import type { Node } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';
import { listen } from '../host/bridge';
import { pictureAddress } from './picture_address';
import { keepPicture } from './picture_store';
import { showToast } from '../ui/toast';

/** What the host sends for a drop: local paths, other addresses, the point in page pixels. */
export interface DropPayload {
  paths: string[];
  addresses: string[];
  x: number;
  y: number;
}

/** What a drop acts on: the editor shown and the ordinary open of a file. */
export interface DropTarget {
  view(): EditorView | null;
  open(path: string): Promise<void>;
}

const REFUSED = 'Сюда можно перетащить заметку Markdown, картинку или ссылку';
const MARKDOWN = /\.(md|markdown)$/i;
const LINKABLE = /^(https?|mailto):/i;

function baseName(path: string): string {
  return path.split('/').pop() || path;
}

/** The picture at a local path, read through the page's picture address; null when it is none. */
async function readPicture(path: string): Promise<Blob | null> {
  try {
    const response = await fetch(pictureAddress(path));
    return response.ok ? await response.blob() : null;
  } catch {
    return null;
  }
}

/** Does what a drop asks for. */
export async function handleDrop(target: DropTarget, drop: DropPayload): Promise<void> {
  const markdown = drop.paths.find((p) => MARKDOWN.test(p));
  if (markdown !== undefined) {
    // A failed open has already been shown in the toast.
    await target.open(markdown).catch(() => undefined);
    return;
  }
  const refused: string[] = [];
  const pictures: string[] = [];
  for (const path of drop.paths) {
    const blob = await readPicture(path);
    const relative = blob ? await keepPicture(blob).catch(() => null) : null;
    if (relative === null) refused.push(baseName(path));
    else pictures.push(relative);
  }
  const links = drop.addresses.filter((a) => LINKABLE.test(a));
  refused.push(...drop.addresses.filter((a) => !LINKABLE.test(a)));
  if (refused.length > 0) showToast(`${REFUSED}: ${refused.join(', ')}`);

  const view = target.view();
  if (!view || (pictures.length === 0 && links.length === 0)) return;
  const { schema } = view.state;
  const at = view.posAtCoords({ left: drop.x, top: drop.y })?.pos ?? view.state.selection.from;
  const pictureType = schema.nodes['image-block'] ?? schema.nodes.image;
  const linkMark = schema.marks.link;
  const inline: Node[] = links.flatMap((address) => [
    schema.text(address, linkMark ? [linkMark.create({ href: address })] : []),
    schema.text(' '),
  ]);
  const tr = view.state.tr;
  if (inline.length > 0) {
    // Links go into the text at the drop point, or into a paragraph of their own between blocks.
    const paragraph = schema.nodes.paragraph;
    const inText = tr.doc.resolve(at).parent.inlineContent;
    if (inText) tr.insert(at, inline);
    else if (paragraph) tr.insert(at, paragraph.create(null, inline));
  }
  const placed = tr.mapping.map(at, inline.length > 0 ? 1 : -1);
  for (const src of pictures.reverse()) {
    const node = pictureType?.createAndFill({ src });
    if (node) tr.replaceWith(placed, placed, node);
  }
  view.dispatch(tr.scrollIntoView());
  view.focus();
}

/** Listens for the host's drops. */
export async function initDrops(target: DropTarget): Promise<void> {
  await listen<DropPayload>('window:drop', (drop) => void handleDrop(target, drop));
}

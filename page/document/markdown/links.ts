// Links as the file wrote them.
//   - A reference link (`[text][1]`, `[text][]`, `[text]`) whose definition
//     exists stays a reference: the kit made every reference inline and
//     dropped the definitions. The link keeps its label and the definition's
//     address; while its address is still that one, it is written as the
//     reference it was (the definition itself stays in the file).
//   - An address the file wrote bare (`www.example.com`, `a@b.example`)
//     stays bare: the kit wrote it as `[www…](http://www…)` or `<a@b…>`.
//     Pictures by reference (`![alt][1]`) likewise.
//   - A link with no text (`[]()`, `[](/u)`) holds nothing the editor can
//     show as a link; it is kept as the text it was, and written so.
//   - A link that is partly emphasised (`[*em* text](/u)`) stays one link:
//     the kit wrote the emphasis around a link of its own and the rest as
//     another link.

import type { MilkdownPlugin } from '@milkdown/kit/ctx';
import type { Mark, Node as ProseNode } from '@milkdown/kit/prose/model';
import type { Handle } from 'mdast-util-to-markdown';
import { patchMark, patchNode, sourceOf, walk, type MdNode, type TreeStep } from './schema_patch';

/** What a reference link refers by, and the definition it pointed to when read. */
export interface LinkReference {
  referenceType: 'full' | 'collapsed' | 'shortcut';
  identifier: string;
  label: string;
  url: string;
  title: string | null;
}

/** How the file wrote an address that is its own link text. */
export type Autolink = 'literal' | 'angle';

interface Definition {
  url: string;
  title: string | null;
}

/** Turns references with a definition into links that remember the reference, and marks autolinks. */
export const linkSteps: TreeStep = (tree, source) => {
  const definitions = new Map<string, Definition>();
  walk(tree, (node) => {
    if (
      node.type === 'definition' &&
      typeof node.identifier === 'string' &&
      !definitions.has(node.identifier)
    ) {
      definitions.set(node.identifier, {
        url: String(node.url ?? ''),
        title: (node.title as string | null) ?? null,
      });
    }
  });
  walk(tree, (node, parent, index) => {
    if (!parent?.children) return;
    if ((node.type === 'link' || node.type === 'linkReference') && !hasText(node)) {
      const text = sourceOf(node, source);
      if (text !== null && (node.type === 'link' || definitions.has(node.identifier as string))) {
        parent.children[index] = { type: 'html', value: text, position: node.position };
      }
      return;
    }
    if (node.type === 'link') {
      const text = sourceOf(node, source);
      if (text && text[0] !== '[') node.autolink = text[0] === '<' ? 'angle' : 'literal';
      return;
    }
    if (node.type !== 'linkReference' && node.type !== 'imageReference') return;
    const definition = definitions.get(node.identifier as string);
    if (!definition) return;
    const reference: LinkReference = {
      referenceType: node.referenceType as LinkReference['referenceType'],
      identifier: node.identifier as string,
      label: (node.label as string | undefined) ?? (node.identifier as string),
      ...definition,
    };
    const { url, title } = definition;
    parent.children[index] =
      node.type === 'imageReference'
        ? { type: 'image', url, title, alt: node.alt ?? '', reference, position: node.position }
        : { type: 'link', url, title, children: node.children, reference, position: node.position };
  });
  // A picture alone in its paragraph is a picture block; the kit's own step
  // for that keeps nothing but the address, description and title.
  walk(tree, (node, parent, index) => {
    const only = node.type === 'paragraph' && node.children?.length === 1 ? node.children[0] : null;
    if (!parent?.children || only?.type !== 'image' || !only.reference) return;
    parent.children[index] = { ...only, type: 'image-block', position: node.position };
  });
};

/** The reference to write for a link or picture, or null when its address is no longer the definition's. */
export function referenceToWrite(
  attrs: Record<string, unknown>,
  href: unknown,
  title: unknown,
): Record<string, string> | null {
  const reference = attrs.reference as LinkReference | null | undefined;
  if (!reference || reference.url !== href || reference.title !== ((title as string | null) || null))
    return null;
  return { referenceType: reference.referenceType, identifier: reference.identifier, label: reference.label };
}

function hasText(node: MdNode): boolean {
  return (node.children ?? []).some((child) => child.type !== 'text' || (child.value ?? '') !== '');
}

/** The inline picture keeps its reference. */
export const imageReference: MilkdownPlugin = patchNode('image', (base) => ({
  ...base,
  attrs: { ...base.attrs, reference: { default: null } },
  parseMarkdown: {
    match: base.parseMarkdown.match,
    runner: (state, node, type) => {
      state.addNode(type, {
        src: (node.url as string | undefined) ?? '',
        alt: (node.alt as string | null | undefined) ?? '',
        title: (node.title as string | null | undefined) ?? '',
        reference: (node.reference as LinkReference | undefined) ?? null,
      });
    },
  },
  toMarkdown: {
    match: base.toMarkdown.match,
    runner: (state, node) => {
      const reference = referenceToWrite(node.attrs, node.attrs.src, node.attrs.title);
      if (!reference) base.toMarkdown.runner(state, node);
      else
        state.addNode('imageReference', undefined, undefined, {
          ...reference,
          alt: node.attrs.alt as string,
        });
    },
  },
}));

export const linkSpelling: MilkdownPlugin = patchMark('link', (base) => ({
  ...base,
  attrs: { ...base.attrs, reference: { default: null }, autolink: { default: null } },
  parseMarkdown: {
    match: base.parseMarkdown.match,
    runner: (state, node, markType) => {
      state.openMark(markType, {
        href: node.url as string,
        title: (node.title as string | null) ?? null,
        reference: (node.reference as LinkReference | undefined) ?? null,
        autolink: (node.autolink as Autolink | undefined) ?? null,
      });
      state.next(node.children ?? []);
      state.closeMark(markType);
    },
  },
  toMarkdown: {
    match: base.toMarkdown.match,
    runner: (state, mark, node) => {
      const run = linkRuns.get(node);
      const reference = referenceToWrite(mark.attrs, mark.attrs.href, mark.attrs.title);
      if (reference) {
        state.withMark(mark, 'linkReference', undefined, run ? { ...reference, run } : reference);
        return;
      }
      const props: Record<string, string | number> = { url: mark.attrs.href as string };
      if (run) props.run = run;
      if (mark.attrs.title) props.title = mark.attrs.title as string;
      if (mark.attrs.autolink) props.autolink = mark.attrs.autolink as string;
      state.withMark(mark, 'link', undefined, props);
    },
  },
}));

/** Which link each inline node of the textblock being written belongs to: one number per link. */
const linkRuns = new WeakMap<ProseNode, number>();
let lastRun = 0;

/** Numbers the links of a textblock before it is written, so that pieces of one link are known as such. */
function noteLinkRuns(block: ProseNode): void {
  let current: Mark | null = null;
  block.forEach((child) => {
    const mark = child.marks.find((m) => m.type.name === 'link') ?? null;
    if (!mark) current = null;
    else {
      if (!current || !current.eq(mark)) lastRun++;
      current = mark;
      linkRuns.set(child, lastRun);
    }
  });
}

/** Paragraphs and headings number their links before they are written. */
export const linkRunsOf = (id: string): MilkdownPlugin =>
  patchNode(id, (base) => ({
    ...base,
    toMarkdown: {
      match: base.toMarkdown.match,
      runner: (state, node) => {
        noteLinkRuns(node);
        base.toMarkdown.runner(state, node);
      },
    },
  }));

/** The address a bare address in text links to, by the rule readers apply to it. */
function bareTarget(text: string): string | null {
  if (/^www\./i.test(text)) return `http://${text}`;
  if (/^https?:\/\//i.test(text)) return text;
  if (/^[\w.+-]+@[\w-]+(\.[\w-]+)+$/.test(text)) return `mailto:${text}`;
  return null;
}

/** Writes a link that was a bare address, and still is one, as the bare address. */
export function writeLink(fallback: Handle): Handle {
  const handle = ((node: MdNode, parent, state, info) => {
    const only = node.children?.length === 1 ? node.children[0] : null;
    if (node.autolink === 'literal' && only?.type === 'text' && !node.title) {
      const text = only.value ?? '';
      if (bareTarget(text) === node.url) return text;
    }
    return fallback(node as never, parent, state, info);
  }) as Handle;
  return Object.assign(handle, { peek: (fallback as Handle & { peek?: unknown }).peek });
}

const MARKS = new Set(['emphasis', 'strong', 'delete']);

/** The link inside a mark that holds nothing else (marks may nest), or the node when it is a link. */
function linkInside(node: MdNode): MdNode | null {
  if (node.type === 'link' || node.type === 'linkReference') return node;
  if (MARKS.has(node.type) && node.children?.length === 1) return linkInside(node.children[0]);
  return null;
}

/** The same piece with the link outermost: `*[x](u)*` becomes `[*x*](u)`. */
function linkOutside(node: MdNode): MdNode {
  if (node.type === 'link' || node.type === 'linkReference') return node;
  const link = linkOutside(node.children![0]);
  return { ...link, children: [{ ...node, children: link.children }] };
}

function linkProps(node: MdNode): string {
  return JSON.stringify(node, (key, value) => (key === 'children' || key === 'position' ? undefined : value));
}

/** Joins neighbouring marks of one kind and the same props. */
function joinMarks(children: MdNode[]): MdNode[] {
  return children.reduce<MdNode[]>((joined, child) => {
    const last = joined.at(-1);
    if (last && MARKS.has(child.type) && last.type === child.type && linkProps(last) === linkProps(child)) {
      joined[joined.length - 1] = { ...last, children: joinMarks([...last.children!, ...child.children!]) };
    } else {
      joined.push(child);
    }
    return joined;
  }, []);
}

/** Makes one link again of pieces of one link that marks split apart. */
export function joinSplitLinks(tree: MdNode): MdNode {
  walk(tree, (node) => {
    const children = node.children;
    if (!children || children.length < 2) return;
    const out: MdNode[] = [];
    for (let i = 0; i < children.length; i++) {
      const link = linkInside(children[i]);
      let last = i;
      if (link) {
        // Pieces of one link (see noteLinkRuns); the writer moves blank
        // space at the edges of a piece out of it.
        for (let next = i + 1; link.run && next < children.length; next++) {
          const piece = children[next];
          if (piece.type === 'text' && !(piece.value ?? '').trim()) continue;
          const inside = linkInside(piece);
          if (!inside || inside.type !== link.type || linkProps(inside) !== linkProps(link)) break;
          last = next;
        }
      }
      if (last === i) {
        out.push(children[i]);
        continue;
      }
      const pieces = children
        .slice(i, last + 1)
        .map((piece) => (piece.type === 'text' ? { type: 'link', children: [piece] } : linkOutside(piece)));
      out.push({ ...pieces[0], children: joinMarks(pieces.flatMap((piece) => piece.children ?? [])) });
      i = last;
    }
    node.children = out;
  });
  return tree;
}

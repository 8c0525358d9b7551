// The file's own text behind the editor's top-level blocks. Every top-level
// node built at load comes from one slice of the file; as long as the editor
// still holds that node (ProseMirror keeps untouched nodes as the same objects
// from one state to the next), the saved text of the block is the slice,
// byte for byte. Only blocks that changed or are new are written by the
// kit's serialiser. Whatever the editor does not show (blank-line runs,
// reference definitions, anything between the blocks) stays where it was.

import type { Node, Schema } from '@milkdown/kit/prose/model';
import type { MarkdownNode, RemarkParser } from '@milkdown/kit/transformer';
import { ParserState } from '@milkdown/kit/transformer';
import { blockStyle, type StringifyStyle } from './markdown_style';
import { alignText, indentLines, patchLines, patchRange, patchStretches } from './source_patch';
import { CountsSum, countPiece, type PieceCounts } from './text_counts';

/** One top-level block of the file: its slice and the nodes built from it. */
interface Unit {
  start: number;
  end: number;
  nodes: readonly Node[];
  /** Index in the sequence of atoms. */
  atom: number;
  /** The blank space before the block on its first line (a list indented by two, say). */
  indent: string;
}

/** A block of the file or a run of text the editor does not show. */
type Atom = { kind: 'unit'; text: string; unit: Unit } | { kind: 'hidden'; text: string };

/** Where a live node came from: a unit and the node's place in it. */
interface Origin {
  unit: Unit;
  index: number;
}

/** A piece of the saved text and the atoms whose separators it inherits. */
interface Item {
  text: string;
  /** The atom whose separator before it applies, if any. */
  from?: number;
  /** The atom whose separator after it applies, if any. */
  to?: number;
  /** False when the text replaced a block of another kind. */
  sameKind: boolean;
  /** The editor's node the text stands for, when it is one node. */
  node?: Node;
  /** The text is the atom's own text. */
  own?: number;
  /** The text is the fresh text of the document's child at this index, written like `replaced`. */
  live?: number;
  replaced?: number;
}

interface Anchor {
  live: number;
  atom: number;
  length: number;
}

/**
 * The saved text of one document: its items and the pieces they join into
 * (the leading blank space, then each item's text followed by what separates
 * it from the next, then the trailing blank space).
 */
interface Written {
  doc: Node;
  items: Item[];
  /** The text of item k is piece 1 + 2k. */
  pieces: string[];
  /** For each child of the document, the item that is its text alone, or -1. */
  childItem: Int32Array;
  /** The unchanged blocks, in live order. */
  anchors: Anchor[];
  /** No block was taken for an earlier one of the file while writing: every anchor came from the origins. */
  pure: boolean;
  counts?: PieceCounts;
}

/** Serialises one document with the kit's serialiser, in the given style on top of the file's. */
export type SerializeDoc = (doc: Node, style?: StringifyStyle) => string;

export interface SourceOptions {
  /** The line end that new text is written with. */
  eol: string;
  /** A body without blocks gets an empty line before new text (it follows a front-matter block). */
  separateFromFrontMatter?: boolean;
  /** Called once with the kit's Markdown tree of the text. */
  inspect?: (tree: MarkdownNode) => void;
  /**
   * False: every document is written from all its blocks, never by following
   * a change from the text written last (for comparing the two ways).
   */
  incremental?: boolean;
}

// Derived attributes that the kit's own plugins recompute after load: a
// node differing only in them is the node the file describes.
const DERIVED_ATTRS: Record<string, readonly string[]> = {
  heading: ['id'],
  list_item: ['label'],
};

// How far a replaced node looks among the deleted blocks for its original.
const RESTORE_LOOKAHEAD = 64;
// A text follows a change inside one block from the last text written only
// when at most this many deleted blocks lie around that block.
const FOLLOW_SPAN = 4 * RESTORE_LOOKAHEAD;

const LINE_END = /\r\n|\r|\n/g;

function lineEnds(text: string): number {
  return text.match(LINE_END)?.length ?? 0;
}

/** True when `a` and `b` describe the same Markdown: equal up to derived attributes. */
export function sameIgnoringDerived(a: Node, b: Node): boolean {
  if (a === b) return true;
  if (a.type !== b.type || a.text !== b.text || a.childCount !== b.childCount) return false;
  if (a.marks.length !== b.marks.length || !a.marks.every((mark, i) => mark.eq(b.marks[i]!))) return false;
  const skip = DERIVED_ATTRS[a.type.name] ?? [];
  for (const key of Object.keys(a.attrs)) {
    if (skip.includes(key)) continue;
    if (JSON.stringify(a.attrs[key]) !== JSON.stringify(b.attrs[key])) return false;
  }
  for (let i = 0; i < a.childCount; i++) {
    if (!sameIgnoringDerived(a.child(i), b.child(i))) return false;
  }
  return true;
}

interface Offsets {
  start: number;
  end: number;
}

function offsetsOf(node: MarkdownNode): Offsets | null {
  const start = node.position?.start.offset;
  const end = node.position?.end.offset;
  return start == null || end == null ? null : { start, end };
}

/**
 * The top-level nodes of the kit's Markdown tree, after its transforms, each
 * with the slice it came from. Transforms that replace a top-level node drop
 * its position; such a node takes the slice of the original node it replaced.
 */
function topLevelSlices(
  remark: RemarkParser,
  text: string,
  inspect?: (tree: MarkdownNode) => void,
): { node: MarkdownNode; at: Offsets | null }[] {
  const parsed = remark.parse(text) as MarkdownNode;
  const original = [...(parsed.children ?? [])] as MarkdownNode[];
  const tree = remark.runSync(parsed, text) as MarkdownNode;
  inspect?.(tree);
  const children = (tree.children ?? []) as MarkdownNode[];
  const originalIndex = new Map(original.map((node, i) => [node, i]));
  const present = new Set(children);
  let next = 0;
  return children.map((node) => {
    const index = originalIndex.get(node);
    if (index !== undefined) {
      next = index + 1;
      return { node, at: offsetsOf(node) };
    }
    const own = offsetsOf(node);
    if (own) {
      while (next < original.length && (offsetsOf(original[next]!)?.end ?? 0) <= own.end) next++;
      return { node, at: own };
    }
    // Definitions are dropped by the kit's transforms without a replacement.
    while (next < original.length && !present.has(original[next]!) && original[next]!.type === 'definition')
      next++;
    const replaced = original[next];
    if (replaced && !present.has(replaced)) {
      next++;
      return { node, at: offsetsOf(replaced) };
    }
    return { node, at: null };
  });
}

/** The blank space between the start of the line and `offset`, if only blank space is there. */
function indentBefore(text: string, offset: number): string {
  const lineStart = Math.max(text.lastIndexOf('\n', offset - 1), text.lastIndexOf('\r', offset - 1)) + 1;
  const before = text.slice(lineStart, offset);
  return /^[ \t]*$/.test(before) ? before : '';
}

/** Builds the ProseMirror nodes of one top-level Markdown node. */
function buildNodes(state: ParserState, schema: Schema, node: MarkdownNode): Node[] {
  state.openNode(schema.topNodeType);
  state.next(node);
  return state.close().content;
}

/** Splits a gap between blocks into its leading blank lines, shown-nothing core and the rest. */
function splitGap(gap: string): { before: string; core: string; after: string } {
  const first = gap.search(/[^ \t\r\n]/);
  if (first < 0) return { before: gap, core: '', after: '' };
  const lineStart = Math.max(gap.lastIndexOf('\n', first), gap.lastIndexOf('\r', first)) + 1;
  const end = gap.length - (/[ \t\r\n]*$/.exec(gap)?.[0].length ?? 0);
  return { before: gap.slice(0, lineStart), core: gap.slice(lineStart, end), after: gap.slice(end) };
}

/** The text of a Markdown file body and the editor document built from it. */
export class SourceDocument {
  readonly doc: Node;
  /** The line end of the file: new text is written with it. */
  readonly eol: string;
  readonly #text: string;
  readonly #atoms: Atom[] = [];
  /** Whitespace between atom i and atom i + 1. */
  readonly #between: string[] = [];
  #leading = '';
  #trailing = '';
  readonly #origins = new WeakMap<Node, Origin>();
  /** The serialised text of nodes, with the atom whose style it took (-1 for none). */
  readonly #fresh = new WeakMap<Node, { text: string; atom: number; counts?: PieceCounts }>();
  /** The counts of each atom's own text, once asked for. */
  readonly #atomCounts: (PieceCounts | undefined)[] = [];
  /** The text written last. */
  #written: Written | null = null;
  readonly #incremental: boolean;
  readonly #serialize: SerializeDoc;
  readonly #schema: Schema;
  readonly #remark: RemarkParser;
  readonly #parser: ParserState;
  readonly #separateFromFrontMatter: boolean;
  /** For a block of the file: the kit's text of it and that text's alignment with the file's. */
  readonly #kitText = new WeakMap<Unit, { kit: string; source: string; match: Int32Array | null }>();

  constructor(
    text: string,
    remark: RemarkParser,
    schema: Schema,
    serialize: SerializeDoc,
    options: SourceOptions,
  ) {
    this.#text = text;
    this.#schema = schema;
    this.#remark = remark;
    this.#parser = new ParserState(schema);
    this.#serialize = serialize;
    this.eol = options.eol;
    this.#separateFromFrontMatter = options.separateFromFrontMatter ?? false;
    this.#incremental = options.incremental ?? true;
    const state = new ParserState(schema);
    const units: { start: number; end: number; nodes: Node[] }[] = [];
    let pending: Node[] = [];
    // Nodes whose slice is unknown take the whole stretch between their
    // neighbours, which then is written only when they change.
    const closePending = (limit: number) => {
      if (pending.length === 0) return;
      const from = units.at(-1)?.end ?? 0;
      const gap = splitGap(text.slice(from, limit));
      const start = from + gap.before.length;
      units.push({ start, end: start + gap.core.length, nodes: pending });
      pending = [];
    };
    for (const { node, at } of topLevelSlices(remark, text, options.inspect)) {
      const nodes = buildNodes(state, schema, node);
      if (!at) {
        pending.push(...nodes);
        continue;
      }
      closePending(at.start);
      const last = units.at(-1);
      if (last && at.start < last.end) {
        last.end = Math.max(last.end, at.end);
        last.nodes.push(...nodes);
      } else if (nodes.length > 0) {
        // A block the editor does not show stays in the text between blocks.
        units.push({ start: at.start, end: at.end, nodes });
      }
    }
    closePending(text.length);
    this.#buildAtoms(units);
    const nodes = units.flatMap((unit) => unit.nodes);
    this.doc = schema.topNodeType.createAndFill(null, nodes) ?? schema.topNodeType.createAndFill()!;
  }

  #buildAtoms(units: { start: number; end: number; nodes: Node[] }[]): void {
    const text = this.#text;
    let separator = '';
    let position = 0;
    const addGap = (gap: string, last: boolean) => {
      const { before, core, after } = splitGap(gap);
      if (core === '') {
        separator += before;
      } else {
        this.#pushAtom(separator + before, { kind: 'hidden', text: core });
        separator = after;
      }
      if (last) {
        if (this.#atoms.length === 0) this.#leading = separator;
        else this.#trailing = separator;
      }
    };
    for (const unit of units) {
      addGap(text.slice(position, unit.start), false);
      const atom: Atom = {
        kind: 'unit',
        text: text.slice(unit.start, unit.end),
        unit: { ...unit, atom: this.#atoms.length, indent: indentBefore(text, unit.start) },
      };
      this.#pushAtom(separator, atom);
      atom.unit.nodes.forEach((node, index) => this.#origins.set(node, { unit: atom.unit, index }));
      separator = '';
      position = unit.end;
    }
    addGap(text.slice(position), true);
  }

  #pushAtom(separator: string, atom: Atom): void {
    if (this.#atoms.length === 0) this.#leading = separator;
    else this.#between.push(separator);
    this.#atoms.push(atom);
  }

  /**
   * Carries the origin of replaced nodes over to their replacements, for
   * changes that the kit makes on its own (derived attributes such as heading
   * ids and list labels), which leave the Markdown as it was.
   */
  carryOrigins(before: Node, after: Node): void {
    if (before.childCount !== after.childCount) return;
    for (let i = 0; i < after.childCount; i++) {
      const node = after.child(i);
      const old = before.child(i);
      if (node === old || this.#origins.has(node)) continue;
      const origin = this.#origins.get(old);
      if (origin) this.#origins.set(node, origin);
    }
  }

  /**
   * The text of a node that is not a block of the file as it was; written
   * like the block it took the place of, when it is of the same kind.
   */
  #freshText(node: Node, replaced?: number): string {
    const origin = this.#origins.get(node);
    // A block moved away from its place keeps its own text.
    if (origin && origin.unit.nodes.length === 1) return this.#atoms[origin.unit.atom]!.text;
    const atom = replaced !== undefined && this.#kindOf(replaced) === node.type ? replaced : -1;
    const cached = this.#fresh.get(node);
    if (cached && cached.atom === atom) return cached.text;
    const at = this.#atoms[atom];
    let text: string;
    if (at?.kind === 'unit') {
      // Written like the block it replaces: its style, its indentation, and
      // as much of its text as the edit left alone.
      const style = blockStyle(node.type.name, at.text);
      const written = indentLines(this.#write(node, style), at.unit.indent);
      text = this.#patch(at.unit, node, written, style) ?? written;
    } else {
      text = this.#write(node);
    }
    if (this.eol !== '\n') text = text.replace(/\n/g, this.eol);
    this.#fresh.set(node, { text, atom });
    return text;
  }

  /** The kit's text of one block, with LF line ends and no final one. */
  #write(node: Node, style?: StringifyStyle): string {
    const text = this.#serialize(this.#schema.topNodeType.create(null, node), style).replace(/\n+$/, '');
    // Line ends kept inside the text (a code block of a CRLF file) become LF
    // too, and all of them the file's own at the end.
    return this.eol === '\n' ? text : text.replace(/\r\n/g, '\n');
  }

  /**
   * The file's text of the block at `atom` with the edit that made `node` of
   * it carried over, when that text reads back as `node`; else null.
   */
  #patch(unit: Unit, node: Node, written: string, style: StringifyStyle): string | null {
    if (unit.nodes.length !== 1) return null;
    let base = this.#kitText.get(unit);
    if (!base) {
      const kit = indentLines(this.#write(unit.nodes[0]!, style), unit.indent);
      const own = this.#atoms[unit.atom]!.text;
      const source = this.eol === '\n' ? own : own.replace(/\r\n/g, '\n');
      base = { kit, source, match: alignText(kit, source) };
      this.#kitText.set(unit, base);
    }
    const { kit, source, match } = base;
    if (!match) return null;
    // Line by line where the edit left the lines as they were; else each
    // edited stretch on its own, keeping the file's layout around it; then
    // with the kit's layout; then the whole stretch from the first change to
    // the last.
    const tries = [
      () => patchLines(source, kit, written),
      () => patchStretches(source, kit, written, match, true),
      () => patchStretches(source, kit, written, match, false),
      () => patchRange(source, kit, written, match),
    ];
    for (const attempt of tries) {
      const patched = attempt();
      if (patched !== null && this.#readsAs(patched, node, unit.indent)) return patched;
    }
    return null;
  }

  /** True when `text`, read as the file would read it, is one block equal to `node`. */
  #readsAs(text: string, node: Node, indent: string): boolean {
    // The block stands where it stood on its line, and the file's
    // definitions after it, so that its references resolve.
    const hidden = this.#atoms.flatMap((atom) => (atom.kind === 'hidden' ? [atom.text] : []));
    const end = indent.length + text.length;
    const full = [indent + text, ...hidden].join('\n\n');
    const blocks = topLevelSlices(this.#remark, full).filter(({ at }) => !at || at.start < end);
    const first = blocks[0];
    if (blocks.length !== 1 || !first?.at || first.at.end > end) return false;
    const nodes = buildNodes(this.#parser, this.#schema, first.node);
    return nodes.length === 1 && sameIgnoringDerived(nodes[0]!, node);
  }

  #kindOf(atom: number) {
    const at = this.#atoms[atom];
    return at?.kind === 'unit' ? at.unit.nodes[0]?.type : undefined;
  }

  /** The saved text of a document of this editor: the file's slices for unchanged blocks. */
  markdown(doc: Node): string {
    return this.#textOf(doc).pieces.join('');
  }

  /** The word and character counts of `markdown(doc)`, from counts kept per block. */
  counts(doc: Node): PieceCounts {
    const written = this.#textOf(doc);
    if (written.counts) return written.counts;
    const sum = new CountsSum();
    written.pieces.forEach((piece, index) => {
      if (index % 2 === 0) sum.addText(piece);
      else sum.add(this.#countsOf(written.items[(index - 1) >> 1]!));
    });
    written.counts = sum.counts;
    return written.counts;
  }

  #countsOf(item: Item): PieceCounts {
    if (item.own !== undefined) return (this.#atomCounts[item.own] ??= countPiece(item.text));
    const fresh = item.node && this.#fresh.get(item.node);
    if (fresh && fresh.text === item.text) return (fresh.counts ??= countPiece(item.text));
    return countPiece(item.text);
  }

  /** The text of `doc`: the one written last, or that one with one block's text followed, or written anew. */
  #textOf(doc: Node): Written {
    const last = this.#written;
    if (last?.doc === doc) return last;
    const written = (this.#incremental && last && this.#follow(last, doc)) || this.#writeAll(doc);
    this.#written = written;
    return written;
  }

  /**
   * The text of `doc` from the text of `last.doc` when they differ in one
   * child only, a block that is neither of the file nor taken for one, of the
   * same kind before and after: then nothing but that block's text changes.
   * Null in every other case, which the full writing covers.
   */
  #follow(last: Written, doc: Node): Written | null {
    const before = last.doc;
    const count = doc.childCount;
    if (!last.pure || before.childCount !== count) return null;
    let i = 0;
    while (i < count && doc.child(i) === before.child(i)) i++;
    if (i === count) return { ...last, doc };
    let j = count - 1;
    while (j > i && doc.child(j) === before.child(j)) j--;
    if (j !== i) return null;
    const was = before.child(i);
    const node = doc.child(i);
    if (was.type !== node.type || this.#origins.has(was) || this.#origins.has(node)) return null;
    if (isEmptyParagraph(was) || isEmptyParagraph(node)) return null;
    const k = last.childItem[i]!;
    const item = last.items[k];
    if (k < 0 || !item) return null;
    // Two lists of one kind side by side are written apart; that takes the full writing.
    const list = node.type.name === 'bullet_list' || node.type.name === 'ordered_list';
    if (list && (last.items[k - 1]?.node?.type === node.type || last.items[k + 1]?.node?.type === node.type))
      return null;
    // A node equal to one of the deleted blocks around it is that block again.
    const { atomFrom, atomTo } = spanAround(last.anchors, i, this.#atoms.length);
    if (atomTo - atomFrom > FOLLOW_SPAN) return null;
    for (let a = atomFrom; a < atomTo; a++) {
      const atom = this.#atoms[a]!;
      if (
        atom.kind === 'unit' &&
        atom.unit.nodes.length === 1 &&
        sameIgnoringDerived(node, atom.unit.nodes[0]!)
      )
        return null;
    }
    const text = this.#freshText(node, item.replaced);
    if (text === '') return null;
    const items = last.items.slice();
    items[k] = { ...item, text, node };
    const pieces = last.pieces.slice();
    pieces[1 + 2 * k] = text;
    return { doc, items, pieces, childItem: last.childItem, anchors: last.anchors, pure: true };
  }

  /** The text of `doc` from all its blocks. */
  #writeAll(doc: Node): Written {
    const children: Node[] = [];
    doc.forEach((node) => children.push(node));
    const anchors = this.#anchors(children);
    const pure = !this.#restore(children, anchors);

    const items: Item[] = [];
    let last = -1;
    let i = 0;
    const anchorAt = new Map(anchors.map((anchor) => [anchor.live, anchor]));
    const pending: number[] = [];
    const flush = (nextAtom: number) => {
      this.#placeFresh(pending, children, last, nextAtom, items);
      pending.length = 0;
    };
    while (i < children.length) {
      const anchor = anchorAt.get(i);
      if (anchor) {
        flush(anchor.atom);
        items.push({
          text: this.#atoms[anchor.atom]!.text,
          from: anchor.atom,
          to: anchor.atom,
          sameKind: true,
          node: anchor.length === 1 ? children[i] : undefined,
          own: anchor.atom,
        });
        last = anchor.atom;
        i += anchor.length;
      } else {
        pending.push(i);
        i++;
      }
    }
    flush(this.#atoms.length);
    const pieces = this.#join(items);
    const childItem = new Int32Array(children.length).fill(-1);
    items.forEach((item, k) => {
      if (item.live !== undefined) childItem[item.live] = k;
    });
    return { doc, items, pieces, childItem, anchors, pure };
  }

  /**
   * The live runs of nodes that are whole units of the file, as the longest
   * series in file order; a block moved elsewhere is not one of them.
   */
  #anchors(children: Node[]): Anchor[] {
    const runs: Anchor[] = [];
    for (let i = 0; i < children.length; i++) {
      const origin = this.#origins.get(children[i]!);
      if (!origin || origin.index !== 0) continue;
      const { unit } = origin;
      let whole = true;
      for (let k = 1; k < unit.nodes.length && whole; k++) {
        const next = children[i + k];
        const at = next ? this.#origins.get(next) : undefined;
        whole = at?.unit === unit && at.index === k;
      }
      if (whole) runs.push({ live: i, atom: unit.atom, length: unit.nodes.length });
    }
    return longestIncreasing(runs);
  }

  /**
   * Between two unchanged blocks, a node that equals one of the blocks that
   * were there (an undone edit, a node the kit rebuilt) is that block again.
   * True when it found one.
   */
  #restore(children: Node[], anchors: Anchor[]): boolean {
    const spans: { liveFrom: number; liveTo: number; atomFrom: number; atomTo: number }[] = [];
    let liveFrom = 0;
    let atomFrom = 0;
    for (const anchor of [...anchors, { live: children.length, atom: this.#atoms.length, length: 0 }]) {
      if (anchor.live > liveFrom && anchor.atom > atomFrom)
        spans.push({ liveFrom, liveTo: anchor.live, atomFrom, atomTo: anchor.atom });
      liveFrom = anchor.live + anchor.length;
      atomFrom = anchor.atom + 1;
    }
    const added: Anchor[] = [];
    for (const span of spans) {
      let atom = span.atomFrom;
      for (let live = span.liveFrom; live < span.liveTo && atom < span.atomTo; live++) {
        const node = children[live]!;
        if (this.#origins.has(node)) continue;
        for (let k = atom; k < span.atomTo && k < atom + RESTORE_LOOKAHEAD; k++) {
          const candidate = this.#atoms[k]!;
          if (candidate.kind !== 'unit' || candidate.unit.nodes.length !== 1) continue;
          if (sameIgnoringDerived(node, candidate.unit.nodes[0]!)) {
            this.#origins.set(node, { unit: candidate.unit, index: 0 });
            added.push({ live, atom: k, length: 1 });
            atom = k + 1;
            break;
          }
        }
      }
    }
    if (added.length > 0) {
      anchors.push(...added);
      anchors.sort((a, b) => a.live - b.live);
    }
    return added.length > 0;
  }

  /**
   * Places the nodes between the unchanged atoms `after` and `before`: in the
   * place of the blocks that were there when there are as many, else where the
   * first of them was (right after `after` when none was), keeping every
   * hidden run of text in its place.
   */
  #placeFresh(lives: number[], children: Node[], after: number, before: number, items: Item[]): void {
    const between = this.#atoms.slice(after + 1, before).map((atom, k) => ({ atom, index: after + 1 + k }));
    const deleted = between.filter(({ atom }) => atom.kind === 'unit');
    // Empty paragraphs (the kit's typing room at the end, or Enter pressed twice) write nothing.
    const visible = lives.filter((live) => !isEmptyParagraph(children[live]!));
    const substitutes = visible.length > 0 && visible.length === deleted.length;
    const fresh = visible
      .map((live, k) => {
        const node = children[live]!;
        const replaced = substitutes ? deleted[k]!.index : undefined;
        return { node, live, replaced, text: this.#freshText(node, replaced) };
      })
      .filter(({ text }) => text !== '');

    if (substitutes && fresh.length === deleted.length) {
      let k = 0;
      for (const { atom, index } of between) {
        if (atom.kind === 'hidden') {
          items.push({ text: atom.text, from: index, to: index, sameKind: true, own: index });
        } else {
          const { node, text, live, replaced } = fresh[k++]!;
          items.push({
            text,
            from: index,
            to: index,
            sameKind: this.#kindOf(index) === node.type,
            node,
            live,
            replaced,
          });
        }
      }
      return;
    }
    const place = deleted[0]?.index;
    const placeFresh = () =>
      fresh.forEach(({ node, text, live, replaced }, k) => {
        items.push({
          text,
          from: k === 0 ? place : undefined,
          to: k === fresh.length - 1 ? place : undefined,
          sameKind: false,
          node,
          live,
          replaced,
        });
      });
    if (place === undefined) placeFresh();
    for (const { atom, index } of between) {
      if (index === place) placeFresh();
      if (atom.kind === 'hidden')
        items.push({ text: atom.text, from: index, to: index, sameKind: true, own: index });
    }
  }

  /**
   * Two lists of the same marker next to each other would read as one list
   * (after the block between them was deleted, or a list was added next to
   * another): the second is written with the other marker.
   */
  #keepListsApart(items: Item[]): void {
    for (let k = 1; k < items.length; k++) {
      const first = items[k - 1]!;
      const second = items[k]!;
      const kind = second.node?.type.name;
      if (!first.node || !second.node || first.node.type !== second.node.type) continue;
      const marker =
        kind === 'bullet_list' ? /^[ \t]*([-*+])/ : kind === 'ordered_list' ? /^[ \t]*\d{1,9}([.)])/ : null;
      const mark = marker?.exec(first.text)?.[1];
      if (!mark || marker!.exec(second.text)?.[1] !== mark) continue;
      const style: StringifyStyle =
        kind === 'bullet_list'
          ? { bullet: mark === '-' ? '*' : '-' }
          : { bulletOrdered: mark === '.' ? ')' : '.' };
      let text = this.#write(second.node, style);
      if (this.eol !== '\n') text = text.replace(/\n/g, this.eol);
      items[k] = { ...second, text, sameKind: false, own: undefined };
    }
  }

  #separator(before: Item, after: Item): string {
    const paragraphBreak = this.eol + this.eol;
    if (before.to === undefined || after.from === undefined || after.from <= before.to) return paragraphBreak;
    const original = this.#between[before.to] ?? '';
    const blankLine = lineEnds(original) >= 2;
    if (after.from === before.to + 1 && (blankLine || (before.sameKind && after.sameKind))) return original;
    return blankLine ? original : paragraphBreak;
  }

  /** The pieces of the text: blank space, then each item followed by its separator, then blank space. */
  #join(items: Item[]): string[] {
    if (this.#atoms.length === 0) {
      // A file without blocks: the new text follows its blank lines and ends
      // with a line end.
      if (items.length === 0) return [this.#text];
      const leading = this.#leading || (this.#separateFromFrontMatter ? this.eol : '');
      const pieces = [leading];
      items.forEach((item, k) =>
        pieces.push(item.text, k < items.length - 1 ? this.eol + this.eol : this.eol),
      );
      return pieces;
    }
    if (items.length === 0) return [''];
    this.#keepListsApart(items);
    const pieces = [this.#leading];
    items.forEach((item, k) =>
      pieces.push(item.text, k < items.length - 1 ? this.#separator(item, items[k + 1]!) : this.#trailing),
    );
    return pieces;
  }
}

function isEmptyParagraph(node: Node): boolean {
  return node.type.name === 'paragraph' && node.content.size === 0;
}

/**
 * The atoms between the unchanged blocks around the child at `live`: the
 * blocks of the file that a node there may have taken the place of.
 */
function spanAround(anchors: Anchor[], live: number, atoms: number): { atomFrom: number; atomTo: number } {
  let lo = 0;
  let hi = anchors.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (anchors[mid]!.live <= live) lo = mid + 1;
    else hi = mid;
  }
  const before = anchors[lo - 1];
  const after = anchors[lo];
  return { atomFrom: before ? before.atom + 1 : 0, atomTo: after ? after.atom : atoms };
}

/** The longest subsequence of `runs` (in live order) whose atoms increase. */
function longestIncreasing<T extends { atom: number }>(runs: T[]): T[] {
  const tails: number[] = [];
  const previous: number[] = new Array<number>(runs.length).fill(-1);
  runs.forEach((run, i) => {
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (runs[tails[mid]!]!.atom < run.atom) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) previous[i] = tails[lo - 1]!;
    tails[lo] = i;
  });
  const result: T[] = [];
  for (let i = tails.at(-1) ?? -1; i >= 0; i = previous[i]!) result.push(runs[i]!);
  return result.reverse();
}

// The conventions a Markdown file is written in, read once when it is loaded,
// so that the blocks the user changes are written the way the rest of the
// file is: list markers, emphasis marks, fences, thematic breaks, heading
// kind, hard breaks and line ends. A block that took the place of one of the
// file's blocks is written the way that block was.

import type { MarkdownNode } from '@milkdown/kit/transformer';
import type { Handle, Options } from 'mdast-util-to-markdown';

export type StringifyStyle = Partial<
  Pick<
    Options,
    | 'bullet'
    | 'bulletOrdered'
    | 'emphasis'
    | 'strong'
    | 'fence'
    | 'fences'
    | 'rule'
    | 'ruleRepetition'
    | 'ruleSpaces'
    | 'setext'
    | 'listItemIndent'
  >
>;

/** What the file says beyond remark-stringify's own options. */
export interface FileStyle {
  stringify: StringifyStyle;
  /** Every emphasis of the file uses this mark, so new ones do too. */
  emphasisMark?: '*' | '_';
  strongMark?: '*' | '_';
  /** Hard breaks are two spaces at the end of the line. */
  spaceBreaks: boolean;
}

/** The line end most lines of the text end with: CRLF or LF (LF when there is none). */
export function detectLineEnd(text: string): '\r\n' | '\n' {
  const all = text.match(/\n/g)?.length ?? 0;
  const crlf = text.match(/\r\n/g)?.length ?? 0;
  return crlf > all - crlf ? '\r\n' : '\n';
}

class Tally<T> {
  readonly #counts = new Map<T, number>();
  add(value: T | undefined): void {
    if (value !== undefined) this.#counts.set(value, (this.#counts.get(value) ?? 0) + 1);
  }
  /** The most frequent value; the first seen among equals. */
  get top(): T | undefined {
    let best: T | undefined;
    let most = 0;
    for (const [value, count] of this.#counts) {
      if (count > most) {
        best = value;
        most = count;
      }
    }
    return best;
  }
  /** The only value seen, if there was exactly one. */
  get only(): T | undefined {
    return this.#counts.size === 1 ? this.top : undefined;
  }
}

function startOf(node: MarkdownNode): number | undefined {
  return node.position?.start.offset ?? undefined;
}

function sliceOf(text: string, node: MarkdownNode): string {
  const start = node.position?.start.offset;
  const end = node.position?.end.offset;
  return start == null || end == null ? '' : text.slice(start, end);
}

/** The options a thematic break's own text calls for. */
function ruleStyle(slice: string): StringifyStyle {
  const char = /[-*_]/.exec(slice)?.[0] as '-' | '*' | '_' | undefined;
  if (!char) return {};
  return {
    rule: char,
    ruleRepetition: slice.split(char).length - 1,
    ruleSpaces: /[-*_][ \t]+[-*_]/.test(slice),
  };
}

/** The file's conventions, from the kit's Markdown tree of its body. */
export function detectStyle(tree: MarkdownNode, text: string): FileStyle {
  const bullets = new Tally<'-' | '*' | '+'>();
  const delimiters = new Tally<'.' | ')'>();
  const indents = new Tally<'one' | 'tab'>();
  const emphasis = new Tally<'*' | '_'>();
  const strong = new Tally<'*' | '_'>();
  const fences = new Tally<'`' | '~'>();
  const rules = new Tally<string>();
  const headings = new Tally<boolean>();
  const breaks = new Tally<boolean>();

  const visit = (node: MarkdownNode, parent: MarkdownNode | null) => {
    const start = startOf(node);
    if (start !== undefined) {
      switch (node.type) {
        case 'listItem': {
          const marker = /^(?:([-*+])|\d{1,9}([.)]))([ \t]+)\S/.exec(text.slice(start, start + 24));
          if (marker) {
            if (parent?.ordered) delimiters.add(marker[2] as '.' | ')');
            else bullets.add(marker[1] as '-' | '*' | '+');
            const width = marker[0].length - 1;
            if (marker[3] === ' ') indents.add('one');
            else if (width % 4 === 0) indents.add('tab');
          }
          break;
        }
        case 'emphasis':
        case 'strong': {
          const mark = text[start];
          if (mark === '*' || mark === '_') (node.type === 'emphasis' ? emphasis : strong).add(mark);
          break;
        }
        case 'code': {
          const fence = /^(`{3,}|~{3,})/.exec(text.slice(start, start + 3))?.[1];
          if (fence) fences.add(fence[0] as '`' | '~');
          break;
        }
        case 'thematicBreak':
          rules.add(sliceOf(text, node).trim());
          break;
        case 'heading':
          if ((node.depth as number) <= 2) headings.add(text[start] !== '#');
          break;
        case 'break':
          breaks.add(text[start] !== '\\');
          break;
      }
    }
    for (const child of (node.children ?? []) as MarkdownNode[]) visit(child, node);
  };
  visit(tree, null);

  const stringify: StringifyStyle = {};
  const set = <K extends keyof StringifyStyle>(key: K, value: StringifyStyle[K] | undefined) => {
    if (value !== undefined) stringify[key] = value;
  };
  set('bullet', bullets.top);
  set('bulletOrdered', delimiters.top);
  set('listItemIndent', indents.top);
  set('emphasis', emphasis.top);
  set('strong', strong.top);
  set('fence', fences.top);
  set('setext', headings.top);
  const rule = rules.top;
  if (rule) Object.assign(stringify, ruleStyle(rule));
  // A rule of the bullet's character would read as a list item's marker.
  if (stringify.rule !== undefined && stringify.rule === stringify.bullet) {
    delete stringify.rule;
    delete stringify.ruleRepetition;
    delete stringify.ruleSpaces;
  }
  return {
    stringify,
    emphasisMark: emphasis.only,
    strongMark: strong.only,
    spaceBreaks: breaks.top === true,
  };
}

/**
 * The options a block's own text calls for, for a block of the same kind
 * written in its place.
 */
export function blockStyle(kind: string, slice: string): StringifyStyle {
  switch (kind) {
    case 'bullet_list': {
      const bullet = /^[ \t]*([-*+])/.exec(slice)?.[1] as '-' | '*' | '+' | undefined;
      return bullet ? { bullet } : {};
    }
    case 'ordered_list': {
      const delimiter = /^[ \t]*\d{1,9}([.)])/.exec(slice)?.[1] as '.' | ')' | undefined;
      return delimiter ? { bulletOrdered: delimiter } : {};
    }
    case 'code_block': {
      const fence = /^[ \t]*(`{3}|~{3})/.exec(slice)?.[1];
      if (fence) return { fence: fence[0] as '`' | '~', fences: true };
      return /^( {4}|\t)/.test(slice) ? { fences: false } : {};
    }
    case 'hr':
      return ruleStyle(slice);
    case 'heading':
      return { setext: !/^[ \t]*#/.test(slice) };
    default:
      return {};
  }
}

type Attention = 'emphasis' | 'strong';

/** The kit's emphasis and strong handlers, with the file's mark for every span when it uses one only. */
function attentionHandler(type: Attention, fixed: '*' | '_' | undefined): Handle {
  return (node, _parent, state, info) => {
    const own = (node as { marker?: string }).marker;
    const marker = fixed ?? own ?? state.options[type] ?? '*';
    const mark = type === 'strong' ? marker + marker : marker;
    const exit = state.enter(type);
    const tracker = state.createTracker(info);
    let value = tracker.move(mark);
    value += tracker.move(
      state.containerPhrasing(node as never, { before: value, after: marker, ...tracker.current() }),
    );
    value += tracker.move(mark);
    exit();
    return value;
  };
}

// Constructs whose text cannot hold a line end; a hard break is a space there.
const SINGLE_LINE = new Set(['headingAtx', 'headingSetext', 'tableCell', 'tableRow', 'table']);

/** Handlers that write the file's own hard breaks and emphasis marks. */
export function styleHandlers(style: FileStyle): Options['handlers'] {
  const handlers: NonNullable<Options['handlers']> = {};
  if (style.emphasisMark) handlers.emphasis = attentionHandler('emphasis', style.emphasisMark);
  if (style.strongMark) handlers.strong = attentionHandler('strong', style.strongMark);
  if (style.spaceBreaks) {
    handlers.break = (_node, _parent, state, info) => {
      if (state.stack.some((construct) => SINGLE_LINE.has(construct)))
        return /[\t ]/.test(info.before) ? '' : ' ';
      return '  \n';
    };
  }
  return handlers;
}

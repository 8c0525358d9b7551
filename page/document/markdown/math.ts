// Formulas. A display formula `$$…$$` is a code block in the LaTeX language
// in the editor, and an inline one (`$…$`, or `$$…$$` inside a paragraph) is
// an inline atom. What the kit lost on the way:
//   - text on the opening `$$` line (`$$ a + b`) was taken for an info string
//     and dropped: it is the formula's first line, and is written back there;
//   - `$$x$$` inside a paragraph came back as `$x$`: the number of dollars is
//     kept with the atom;
//   - a formula written right against the line before or after it (which
//     keeps it inside the paragraph for most readers) got blank lines around
//     it: the block remembers which sides were tight;
//   - `$…$` that is not a formula by the usual rule ("$5 and $10") became
//     text spelled as in the file, escapes included (`\\` read as two
//     backslashes); it becomes the text it reads as.

import type { MilkdownPlugin } from '@milkdown/kit/ctx';
import type { ConstructName, Handle, Join } from 'mdast-util-to-markdown';
import { patchNode, sourceOf, walk, type MdNode, type TreeStep } from './schema_patch';

/** How a display formula was written, kept on its code block. */
export interface FormulaLayout {
  /** The spacing between `$$` and a first line written on the opening line; null when it starts on the next line. */
  opening: string | null;
  /** No blank line between the formula and the block before it. */
  tightBefore: boolean;
  /** No blank line between the formula and the block after it. */
  tightAfter: boolean;
}

const LATEX = 'LaTeX';

/** Turns display formulas into LaTeX code nodes with their layout, and counts inline formulas' dollars. */
export const formulaSteps: TreeStep = (tree, source) => {
  walk(tree, (node, parent, index) => {
    if (node.type === 'inlineMath') {
      const text = sourceOf(node, source);
      const dollars = text ? /^\$*/.exec(text)![0].length : 1;
      if (dollars > 1) node.dollars = dollars;
      else if (
        text !== null &&
        parent?.children &&
        !dollarMath(text, source[node.position!.end.offset!] ?? '')
      ) {
        parent.children[index] = { type: 'text', value: unescape(text), position: node.position };
      }
      return;
    }
    if (node.type !== 'math' || !parent?.children) return;
    const siblings = parent.children;
    const meta = typeof node.meta === 'string' ? node.meta : '';
    const text = sourceOf(node, source);
    const value = node.value ?? '';
    let opening: string | null = null;
    let formula = value;
    if (meta) {
      // The info part of the syntax tree has its escapes decoded; a formula's
      // first line is taken as written (`\\` stays two backslashes).
      const line = text ? /^\$+([ \t]*)([^\r\n]*)/.exec(text) : null;
      opening = line ? line[1] : ' ';
      const first = line ? line[2].trimEnd() : meta;
      formula = value ? `${first}\n${value}` : first;
    }
    const layout: FormulaLayout = {
      opening,
      tightBefore: adjacentLines(siblings[index - 1], node),
      tightAfter: adjacentLines(node, siblings[index + 1]),
    };
    siblings[index] = { type: 'code', lang: LATEX, value: formula, formula: layout, position: node.position };
  });
};

/**
 * Whether `$…$` is a formula by the rule most readers follow: no blank
 * space inside either dollar, and no digit right after the closing one (so
 * that "$5 and $10" is text).
 */
function dollarMath(text: string, next: string): boolean {
  return !/^\$\s/.test(text) && !/\s\$$/.test(text) && !/\d/.test(next);
}

/** The text a span reads as when it is not a formula: its backslash escapes undone. */
function unescape(text: string): string {
  return text.replace(/\\([!-/:-@[-`{-~])/g, '$1');
}

function adjacentLines(first: MdNode | undefined, second: MdNode | undefined): boolean {
  const end = first?.position?.end.line;
  const start = second?.position?.start.line;
  return end !== undefined && start !== undefined && start === end + 1;
}

const isLatex = (language: unknown) => typeof language === 'string' && language.toLowerCase() === 'latex';

/** The LaTeX code block keeps the layout and writes a `$$` formula with it. */
export const formulaBlock: MilkdownPlugin = patchNode('code_block', (base) => ({
  ...base,
  attrs: { ...base.attrs, formula: { default: null } },
  parseMarkdown: {
    match: base.parseMarkdown.match,
    runner: (state, node, type) => {
      if (!node.formula) {
        base.parseMarkdown.runner(state, node, type);
        return;
      }
      state.openNode(type, { language: LATEX, formula: node.formula });
      if (node.value) state.addText(node.value as string);
      state.closeNode();
    },
  },
  toMarkdown: {
    match: base.toMarkdown.match,
    runner: (state, node) => {
      if (!isLatex(node.attrs.language)) {
        base.toMarkdown.runner(state, node);
        return;
      }
      const layout = (node.attrs.formula as FormulaLayout | null) ?? {};
      state.addNode('math', undefined, node.textContent, { ...layout });
    },
  },
}));

/** The inline formula keeps the number of its dollars. */
export const formulaInline: MilkdownPlugin = patchNode('math_inline', (base) => ({
  ...base,
  attrs: { ...base.attrs, dollars: { default: 1 } },
  parseMarkdown: {
    match: base.parseMarkdown.match,
    runner: (state, node, type) => {
      state.addNode(type, {
        value: node.value as string,
        dollars: (node.dollars as number | undefined) ?? 1,
      });
    },
  },
  toMarkdown: {
    match: base.toMarkdown.match,
    runner: (state, node) => {
      state.addNode('inlineMath', undefined, node.attrs.value as string, {
        dollars: node.attrs.dollars as number,
      });
    },
  },
}));

function longestRun(text: string, character: string): number {
  let longest = 0;
  let current = 0;
  for (const c of text) {
    current = c === character ? current + 1 : 0;
    longest = Math.max(longest, current);
  }
  return longest;
}

/** Writes a display formula, its first line on the opening line when it was written so. */
export const writeFormula: Handle = (node: MdNode & FormulaLayout, _parent, state, info) => {
  const raw = node.value ?? '';
  const tracker = state.createTracker(info);
  const fence = '$'.repeat(Math.max(longestRun(raw, '$') + 1, 2));
  const exit = state.enter('mathFlow' as ConstructName);
  const lineEnd = raw.indexOf('\n');
  const first = lineEnd < 0 ? raw : raw.slice(0, lineEnd);
  const rest = lineEnd < 0 ? '' : raw.slice(lineEnd + 1);
  let value: string;
  // The opening line cannot hold a dollar sign, nor start with blank space.
  if (typeof node.opening === 'string' && first.trim() && !first.includes('$') && !/^\s/.test(first)) {
    value = tracker.move(`${fence}${node.opening}${first}\n${rest ? rest + '\n' : ''}${fence}`);
  } else {
    value = tracker.move(`${fence}\n${raw ? raw + '\n' : ''}${fence}`);
  }
  exit();
  return value;
};

/** Writes an inline formula with at least the dollars it was written with. */
export const writeInlineFormula: Handle = Object.assign(
  (node: MdNode & { dollars?: number }, _parent: unknown, state: Parameters<Handle>[2]) => {
    let value = node.value ?? '';
    let size = Math.max(1, node.dollars ?? 1);
    while (new RegExp('(^|[^$])' + '\\$'.repeat(size) + '([^$]|$)').test(value)) size++;
    const fence = '$'.repeat(size);
    if (
      /[^ \r\n]/.test(value) &&
      ((/^[ \r\n]/.test(value) && /[ \r\n]$/.test(value)) || /^\$|\$$/.test(value))
    ) {
      value = ` ${value} `;
    }
    for (const pattern of state.unsafe) {
      if (!pattern.atBreak) continue;
      const expression = state.compilePattern(pattern);
      let match: RegExpExecArray | null;
      while ((match = expression.exec(value))) {
        let position = match.index;
        if (value.charCodeAt(position) === 10 && value.charCodeAt(position - 1) === 13) position--;
        value = value.slice(0, position) + ' ' + value.slice(match.index + 1);
      }
    }
    return fence + value + fence;
  },
  { peek: () => '$' },
) as Handle;

/** No blank line on a side where the formula was written tight against its neighbour. */
export const formulaJoin: Join = (left, right) => {
  const before = left as unknown as MdNode & Partial<FormulaLayout>;
  const next = right as unknown as MdNode & Partial<FormulaLayout>;
  if (before.type === 'math' && before.tightAfter) return 0;
  if (next.type === 'math' && next.tightBefore) return 0;
  return undefined;
};

// TeX formulas in exported HTML and the print view: "$…$" inside a line and
// "$$…$$" blocks, as the editor writes them, rendered by KaTeX as MathML,
// which shows without any style sheet or font of KaTeX's own.

import katex from 'katex';
import type { MarkdownIt, StateBlock, StateInline } from 'markdown-it';

const DOLLAR = 0x24;

/** A formula as MathML (a KaTeX error shows the TeX instead of failing). */
export function renderFormula(tex: string, display: boolean): string {
  return katex.renderToString(tex, { output: 'mathml', displayMode: display, throwOnError: false });
}

/** "$tex$": no space just inside either dollar, the closing one not escaped and not followed by a digit. */
function inlineFormula(state: StateInline, silent: boolean): boolean {
  const { src, pos, posMax } = state;
  if (src.charCodeAt(pos) !== DOLLAR || src.charCodeAt(pos + 1) === DOLLAR) return false;
  const first = src[pos + 1];
  if (first === undefined || /\s/.test(first)) return false;
  let end = pos + 1;
  for (;;) {
    end = src.indexOf('$', end);
    if (end < 0 || end >= posMax) return false;
    if (src[end - 1] === '\\' || /\s/.test(src[end - 1]) || /\d/.test(src[end + 1] ?? '')) {
      end += 1;
      continue;
    }
    break;
  }
  if (end === pos + 1) return false;
  if (!silent) {
    const token = state.push('math_inline', 'math', 0);
    token.content = src.slice(pos + 1, end);
  }
  state.pos = end + 1;
  return true;
}

/** A block that starts with "$$" on its own line (or "$$tex$$" on one line) and ends at a line ending in "$$". */
function blockFormula(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  const lineText = (line: number) =>
    state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
  const first = lineText(startLine);
  if (state.sCount[startLine] - state.blkIndent >= 4 || !first.startsWith('$$')) return false;
  const opening = first.slice(2);
  let content: string;
  let last = startLine;
  if (opening.trimEnd().endsWith('$$') && opening.trim().length > 2) {
    content = opening.trimEnd().slice(0, -2);
  } else {
    const lines = [opening];
    let found = false;
    for (let line = startLine + 1; line < endLine; line++) {
      const text = lineText(line);
      if (text.trimEnd().endsWith('$$')) {
        lines.push(text.trimEnd().slice(0, -2));
        last = line;
        found = true;
        break;
      }
      lines.push(text);
    }
    if (!found) return false;
    content = lines.join('\n');
  }
  if (silent) return true;
  const token = state.push('math_block', 'math', 0);
  token.block = true;
  token.content = content.trim();
  token.map = [startLine, last + 1];
  state.line = last + 1;
  return true;
}

/** Adds the formula rules and their MathML rendering to a markdown-it instance. */
export function useFormulas(md: MarkdownIt): void {
  md.inline.ruler.before('escape', 'math_inline', inlineFormula);
  md.block.ruler.before('fence', 'math_block', blockFormula, {
    alt: ['paragraph', 'reference', 'blockquote', 'list'],
  });
  md.renderer.rules.math_inline = (tokens, index) => renderFormula(tokens[index].content, false);
  md.renderer.rules.math_block = (tokens, index) => `<p>${renderFormula(tokens[index].content, true)}</p>\n`;
}

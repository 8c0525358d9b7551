// Plain text. The kit returned text that ends in a space without escaping it
// at all (so `<b> ` or `[x] ` became markup), and wrote blank space at the
// edge of a line as `&#x20;` (a Tab typed at the start of a paragraph). Text
// is always escaped where the writer finds it needed; blank space next to a
// line end is left out, since Markdown drops it there anyway (and four spaces
// at the start of a line would make code of the text).

import type { Handle } from 'mdast-util-to-markdown';
import { spellEscaped } from './escapes';
import type { MdNode } from './schema_patch';

const atLineEnd = /[ \t]+(?=\r?\n|\r)/g;
const atLineStart = /(\r?\n|\r)[ \t]+/g;

/** The text without the blank space next to its line ends (and next to the line ends around it). */
export function trimLineEdges(value: string, before: string, after: string): string {
  let text = value.replace(atLineEnd, '').replace(atLineStart, '$1');
  if (before === '' || /[\r\n]$/.test(before)) text = text.replace(/^[ \t]+/, '');
  if (after === '' || /^[\r\n]/.test(after)) text = text.replace(/[ \t]+$/, '');
  return text;
}

export const writeText: Handle = (node: MdNode, _parent, state, info) => {
  const value = trimLineEdges(node.value ?? '', info.before, info.after);
  return spellEscaped(value, state.safe(value, info), state.stack.includes('autolink'));
};

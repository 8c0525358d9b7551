// How the file spelled the characters of its text. Markdown has several
// spellings for one character: `[`, `\[`; `&`, `&amp;`; a no-break space and
// `&nbsp;`; `>` and `&gt;` (which matters inside inline HTML). The editor
// holds only the characters, so each escape and character reference of the
// file's text is remembered by the text around it, and a character that
// still stands in that same text is written the way the file wrote it. Both
// an escape of punctuation and a character reference always read as the
// character itself, so writing them is always safe; text the user typed or
// changed next to them gets the writer's spelling.

import type { Ctx } from '@milkdown/kit/ctx';
import { walk, type TreeStep } from './schema_patch';

/**
 * Characters of text on each side that make up a character's context: a
 * wide one first, and a narrow one for a character next to an edit.
 */
const REACHES = [8, 3];

/** Spelled forms by context; null where the file spelled one context in two ways. */
export type Spellings = Map<string, string | null>;

const spellingsOf = new WeakMap<Ctx, Spellings>();

const ESCAPE = /^\\[!-/:-@[-`{-~]/;
const REFERENCE = /^&(?:#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z][A-Za-z0-9]{0,31});/;

/** The context of the character at `at` (of `length` code units) within `text`, cut at line ends. */
function contextKey(text: string, at: number, length: number, reach: number): string {
  const before = text.slice(Math.max(0, at - reach), at);
  const after = text.slice(at + length, at + length + reach);
  return `${reach}:${before.slice(before.lastIndexOf('\n') + 1)}\u0000${text.slice(at, at + length)}\u0000${after.split('\n')[0]}`;
}

/** How the file spelled the character at `at` of `text` where it stood in this context, if it spelled it otherwise. */
export function spelledAs(
  spellings: Spellings,
  text: string,
  at: number,
  length: number,
): string | undefined {
  for (const reach of REACHES) {
    const spelled = spellings.get(contextKey(text, at, length, reach));
    if (spelled !== undefined) return spelled ?? undefined;
  }
  return undefined;
}

function remember(spellings: Spellings, text: string, at: number, length: number, spelled: string): void {
  for (const reach of REACHES) {
    const key = contextKey(text, at, length, reach);
    const known = spellings.get(key);
    if (known === undefined) spellings.set(key, spelled);
    else if (known !== spelled) spellings.set(key, null);
  }
}

let decoder: HTMLTextAreaElement | null = null;

/** The text a character reference stands for (itself when it is no reference). */
function decodeReference(reference: string): string {
  const numeric = /^&#([xX]?)([0-9A-Fa-f]+);$/.exec(reference);
  if (numeric) {
    const code = parseInt(numeric[2], numeric[1] ? 16 : 10);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\uFFFD';
  }
  decoder ??= document.createElement('textarea');
  decoder.innerHTML = reference;
  return decoder.value;
}

/**
 * Records the escapes and references of one text node, lined up with its
 * source; contexts are taken in `joined`, the run of text the node is part
 * of, where it starts at `base`.
 */
function recordText(spellings: Spellings, value: string, source: string, joined: string, base: number): void {
  let j = 0;
  for (let i = 0; i < value.length;) {
    const char = String.fromCodePoint(value.codePointAt(i)!);
    const rest = source.slice(j);
    const escape = ESCAPE.exec(rest)?.[0];
    if (escape && escape[1] === char) {
      remember(spellings, joined, base + i, 1, escape);
      i += 1;
      j += 2;
      continue;
    }
    const reference = REFERENCE.exec(rest)?.[0];
    const decoded = reference ? decodeReference(reference) : '';
    if (reference && decoded !== reference && value.startsWith(decoded, i)) {
      remember(spellings, joined, base + i, decoded.length, reference);
      i += decoded.length;
      j += reference.length;
      continue;
    }
    if (!rest.startsWith(char)) return;
    i += char.length;
    j += char.length;
    // Continuation lines lose their indentation and quote marks.
    if (char === '\n') while (/[ \t>]/.test(source[j] ?? '') && source[j] !== value[i]) j++;
  }
}

/** Remembers the spelling of every text the editor reads (not of the escape check's read-backs). */
export function spellingStep(skip: () => boolean): TreeStep {
  return (tree, source, ctx) => {
    if (skip() || !source) return;
    let spellings = spellingsOf.get(ctx);
    if (!spellings) spellingsOf.set(ctx, (spellings = new Map()));
    const known = spellings;
    walk(tree, (node) => {
      // Neighbouring text nodes are one text in the editor.
      const children = node.children ?? [];
      for (let first = 0; first < children.length; first++) {
        if (children[first].type !== 'text') continue;
        let last = first;
        while (children[last + 1]?.type === 'text') last++;
        const run = children.slice(first, last + 1);
        const joined = run.map((text) => text.value ?? '').join('');
        let base = 0;
        for (const text of run) {
          const value = text.value ?? '';
          const start = text.position?.start.offset;
          const end = text.position?.end.offset;
          if (start !== undefined && end !== undefined && source.slice(start, end) !== value) {
            recordText(known, value, source.slice(start, end), joined, base);
          }
          base += value.length;
        }
        first = last;
      }
    });
  };
}

/** The editor's remembered spellings, or none. */
export function spellingsFor(ctx: Ctx): Spellings | undefined {
  return spellingsOf.get(ctx);
}

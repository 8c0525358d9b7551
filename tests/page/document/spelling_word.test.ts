import { describe, expect, it } from 'vitest';
import { wordAround } from '../../../page/document/spelling_word';

/** The word around the "|" of the text, or null. */
function around(marked: string): string | null {
  const at = marked.indexOf('|');
  const text = marked.replace('|', '');
  const word = wordAround(text, at);
  return word ? text.slice(word[0], word[1]) : null;
}

describe('wordAround', () => {
  it.each([
    ['inside a word', 'Hello wr|old here', 'wrold'],
    ['at its start', 'Hello |wrold here', 'wrold'],
    ['at its end', 'Hello wrold| here', 'wrold'],
    ['at the start of the text', '|wrold', 'wrold'],
    ['at the end of the text', 'wrold|', 'wrold'],
    ['Cyrillic letters', 'привет саб|ака', 'сабака'],
    ['combining marks stay with their letters', 'е\u0308ж|и\u0306к', 'е\u0308жи\u0306к'],
    ['an apostrophe inside a word', "don|'t go", "don't"],
    ['a typographic apostrophe inside a word', 'l’é|té', 'l’été'],
    ['a quote at the word’s end is not part of it', "'quot|ed'", 'quoted'],
    ['digits', 'v2|0 now', 'v20'],
    ['punctuation ends a word', 'one,tw|o.', 'two'],
    ['between two spaces', 'one | two', null],
    ['on punctuation between spaces', 'one |— two', null],
    ['an empty text', '|', null],
  ])('%s', (_what, marked, expected) => {
    expect(around(marked)).toBe(expected);
  });
});

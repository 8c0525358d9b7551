import { describe, expect, it } from 'vitest';
import { CountsSum, countPiece, countWords } from '../../../page/document/text_counts';

// Texts whose words meet markup, white space of every kind and the ends of
// the text; cut anywhere, their pieces must add up to the whole.
const TEXTS = [
  '',
  '# Title',
  'a-b foo_bar',
  '**bold** and `code`',
  '[link](http://x) > ~quote~ #tag',
  'one\ttwo\nthree\r\nfour',
  'a\u00a0b\u2003c\u2028d\u2029e\ufefff\u3000g',
  '   ',
  'Привет, мир',
  '😀 x',
  '---\ntitle: Plan\n---\n\nBody text',
  'word',
];

describe('counts of a text in pieces', () => {
  it.each(TEXTS)('%j cut in two anywhere adds up to the whole', (text) => {
    const whole = countWords(text);
    for (let cut = 0; cut <= text.length; cut++) {
      const { words, chars } = new CountsSum().addText(text.slice(0, cut)).addText(text.slice(cut)).counts;
      expect({ words, chars }, `cut at ${cut}`).toEqual(whole);
    }
  });

  it.each(TEXTS)('%j cut into single characters and empty pieces adds up to the whole', (text) => {
    const sum = new CountsSum().addText('');
    for (const char of text) sum.addText(char).addText('');
    const { words, chars } = sum.counts;
    expect({ words, chars }).toEqual(countWords(text));
  });

  it.each([
    ['word', true, true],
    [' word', false, true],
    ['word.', true, true],
    ['(word)', false, false],
    ['', false, false],
    ['\n', false, false],
  ])('%j starts inside a word: %s, ends inside one: %s', (text, opens, closes) => {
    expect(countPiece(text)).toMatchObject({ opens, closes });
  });

  it('sums of sums add up like their pieces', () => {
    const inner = new CountsSum().addText('ab').addText('c d').counts;
    const { words, chars } = new CountsSum().addText('x').add(inner).addText('e').counts;
    expect({ words, chars }).toEqual(countWords('xabc de'));
  });
});

import { describe, expect, it } from 'vitest';
import { renderMarkdown } from '../../../page/document/export';

const md = { render: renderMarkdown };

/** The TeX of every formula in the HTML, with whether it is shown as a block. */
function formulas(html: string): [string, boolean][] {
  return [
    ...html.matchAll(
      /<math[^>]*?(display="block")?>.*?<annotation encoding="application\/x-tex">(.*?)<\/annotation>/gs,
    ),
  ].map((m) => [m[2].replace(/&amp;/g, '&'), m[1] !== undefined]);
}

describe('formulas in exported HTML', () => {
  it.each<[string, [string, boolean][]]>([
    ['Energy $E=mc^2$ here.', [['E=mc^2', false]]],
    [
      '$a$ and $b$',
      [
        ['a', false],
        ['b', false],
      ],
    ],
    ['$$\n\\frac{1}{2}\n$$', [['\\frac{1}{2}', true]]],
    ['$$\na \\\\\nb\n$$\n\nafter', [['a \\\\\nb', true]]],
    ['$$x^2$$', [['x^2', true]]],
    ['costs $5 and $10', []],
    ['a $ b $ c', []],
    ['escaped \\$x$', []],
    ['`$code$`', []],
    ['$$\nnever closed', []],
  ])('%j', (markdown, expected) => {
    expect(formulas(md.render(markdown))).toEqual(expected);
  });

  it('keeps the text around a formula and shows broken TeX instead of failing', () => {
    const html = md.render('before $\\frac{1$ after');
    expect(html).toContain('before ');
    expect(html).toContain(' after');
    expect(html).toContain('\\frac{1');
  });
});

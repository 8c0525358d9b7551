import { describe, expect, it } from 'vitest';
import { joinFrontMatter, splitFrontMatter } from '../../../page/document/front_matter';

describe('splitFrontMatter', () => {
  it.each([
    ['a block followed by a body', '---\ntitle: x\n---\n# Body\n', '---\ntitle: x\n---\n', '# Body\n'],
    ['a block that is the whole file', '---\nline\n---\n', '---\nline\n---\n', ''],
    ['one empty line inside the block', '---\n\n---\nbody', '---\n\n---\n', 'body'],
    ['nothing between the hyphen lines', '---\n---\nbody', '', '---\n---\nbody'],
    ['a hyphen line right after the opening', '---\n---\nx\n---\nbody', '', '---\n---\nx\n---\nbody'],
    ['a closing line without a final line feed', '---\na: 1\n---', '', '---\na: 1\n---'],
    ['carriage-return line ends', '---\r\na: 1\r\n---\r\nbody', '---\r\na: 1\r\n---\r\n', 'body'],
    ['a block not at the start', '\n---\na: 1\n---\nbody', '', '\n---\na: 1\n---\nbody'],
    ['four hyphens do not close, nor make YAML', '---\na\n----\nb\n---\nc', '', '---\na\n----\nb\n---\nc'],
    ['the first closing line wins', '---\na\n---\nb\n---\nc', '---\na\n---\n', 'b\n---\nc'],
    [
      'a block closed by three dots',
      "---\ntitle: Book\nversion: '0.31'\n...\n\n# Intro\n\n---\n",
      "---\ntitle: Book\nversion: '0.31'\n...\n",
      '\n# Intro\n\n---\n',
    ],
    [
      'YAML with lists, comments, quoted keys and blocks',
      '---\n# meta\ntags:\n  - a\n- b\n"odd key": [1, 2]\ntext: |\n  line\n\nnext: {a: 1}\n---\nbody',
      '---\n# meta\ntags:\n  - a\n- b\n"odd key": [1, 2]\ntext: |\n  line\n\nnext: {a: 1}\n---\n',
      'body',
    ],
    [
      'a thematic break, prose and a break far down',
      '---\n\nSome intro.\n\nMore: text here.\n\n---\nrest\n',
      '',
      '---\n\nSome intro.\n\nMore: text here.\n\n---\nrest\n',
    ],
    ['a break, a setext heading and a break', '---\nTitle\n=====\n---\n', '', '---\nTitle\n=====\n---\n'],
    ['no block at all', '# Title\n', '', '# Title\n'],
    ['empty text', '', '', ''],
  ])('%s', (_name, text, frontmatter, body) => {
    expect(splitFrontMatter(text)).toEqual({ frontmatter, body });
  });
});

describe('joinFrontMatter', () => {
  it('puts the body right after the block, which keeps its own leading lines', () => {
    expect(joinFrontMatter('---\na: 1\n---\n', '# Body\n')).toBe('---\na: 1\n---\n# Body\n');
    expect(joinFrontMatter('---\na: 1\n---\n', '\n\n# Body\n')).toBe('---\na: 1\n---\n\n\n# Body\n');
  });

  it('leaves a body without a block as it is', () => {
    expect(joinFrontMatter('', '# Body\n')).toBe('# Body\n');
  });
});

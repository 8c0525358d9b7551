// The leading front-matter block of a Markdown file. It is set aside when a
// file is loaded and written back unchanged in front of the body on save.
//
// A block is a line of three hyphens at the very start, YAML lines, and a
// closing line of three hyphens or three dots, each line ending in LF or
// CRLF. What lies between must read as YAML: key lines, list items, comments,
// indented continuations and flow collections, or one plain line on its own.
// A thematic break at the top of a file followed by prose and another break
// further down is therefore not taken for front matter, and neither is a
// hyphen line right after the opening one.

export interface FrontMatterSplit {
  /** The block through the line end of its closing line, or empty. */
  frontmatter: string;
  /** Everything after the block; the whole text when there is none. */
  body: string;
}

type LineKind = 'blank' | 'yaml' | 'plain' | 'foreign';

// An indented continuation, a comment, a list item, a flow collection or a key.
const YAML_LINE = /^(?:[ \t#[{]|-(?:[ \t]|$)|(?:"[^"]*"|'[^']*'|[^\s:#"'-][^:]*?)[ \t]*:(?:[ \t]|$))/;
const BLANK_LINE = /^[ \t]*$/;
const FOREIGN_LINE = /^(?:-{3,}|\.{3,}|={3,})[ \t]*$/;

function kindOf(line: string): LineKind {
  if (YAML_LINE.test(line)) return BLANK_LINE.test(line) ? 'blank' : 'yaml';
  if (BLANK_LINE.test(line)) return 'blank';
  return FOREIGN_LINE.test(line) ? 'foreign' : 'plain';
}

const NONE = (text: string): FrontMatterSplit => ({ frontmatter: '', body: text });

/** Splits a file's text into its front-matter block and the body. */
export function splitFrontMatter(text: string): FrontMatterSplit {
  const opening = /^---\r?\n/.exec(text);
  if (!opening) return NONE(text);
  let position = opening[0].length;
  let lines = 0;
  let yaml = 0;
  let plain = 0;
  for (;;) {
    const end = text.indexOf('\n', position);
    // The closing line needs a line end of its own.
    if (end < 0) return NONE(text);
    const line = text.slice(position, text[end - 1] === '\r' ? end - 1 : end);
    if (lines > 0 && (line === '---' || line === '...')) {
      return { frontmatter: text.slice(0, end + 1), body: text.slice(end + 1) };
    }
    const kind = kindOf(line);
    if (kind === 'foreign') return NONE(text);
    if (kind === 'yaml') yaml++;
    if (kind === 'plain') plain++;
    // A plain line is YAML only as a document of its own.
    if (plain > 1 || (plain > 0 && yaml > 0)) return NONE(text);
    lines++;
    position = end + 1;
  }
}

/** The text as saved: the block, then the body with its own leading lines. */
export function joinFrontMatter(frontmatter: string, body: string): string {
  return frontmatter + body;
}

// The leading front-matter block of a Markdown file. It is set aside when a
// file is loaded and written back unchanged in front of the body on save.

export interface FrontMatterSplit {
  /** The block through the line feed of its closing line, or empty. */
  frontmatter: string;
  /** Everything after the block; the whole text when there is none. */
  body: string;
}

// Only line feeds count as line ends, and at least one line (possibly empty)
// has to lie between the opening and the closing hyphen lines.
const FRONT_MATTER = /^---\n([\s\S]*?)\n---\n/;

/** Splits a file's text into its front-matter block and the body. */
export function splitFrontMatter(text: string): FrontMatterSplit {
  const match = FRONT_MATTER.exec(text);
  if (!match) return { frontmatter: '', body: text };
  const frontmatter = match[0];
  return { frontmatter, body: text.slice(frontmatter.length) };
}

/** The text as saved: the block, then the body with its own leading lines. */
export function joinFrontMatter(frontmatter: string, body: string): string {
  return frontmatter + body;
}

// Text placed into markup built as a string.

/**
 * The text with the characters that are special in HTML and XML turned into
 * entities: "&" (first), "<", ">", the double quote and, unless
 * `apostrophes` is false, the single quote.
 */
export function escapeHtml(text: string, { apostrophes = true } = {}): string {
  const escaped = text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
  return apostrophes ? escaped.replace(/'/g, '&#39;') : escaped;
}

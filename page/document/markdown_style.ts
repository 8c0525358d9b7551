// The conventions a Markdown file is written in, read once when it is loaded,
// so that the blocks the user changes are written the way the rest of the
// file is.

/** The line end most lines of the text end with: CRLF or LF (LF when there is none). */
export function detectLineEnd(text: string): '\r\n' | '\n' {
  const all = text.match(/\n/g)?.length ?? 0;
  const crlf = text.match(/\r\n/g)?.length ?? 0;
  return crlf > all - crlf ? '\r\n' : '\n';
}

// Word and character counts of a text that may come in pieces. Markup
// characters separate words as white space does; a word is a run of any
// other characters. The counts of pieces add up to the counts of their
// concatenation once a word that runs across the seam of two pieces is
// counted once, so a text kept as blocks is counted block by block and each
// block only when it changes.

export interface TextCounts {
  words: number;
  /** UTF-16 code units: a character outside the BMP counts two. */
  chars: number;
}

/** The counts of one piece, and whether a word runs into it from before or on after it. */
export interface PieceCounts extends TextCounts {
  /** The piece starts inside a word. */
  opens: boolean;
  /** The piece ends inside a word. */
  closes: boolean;
}

// \s covers the Unicode space separators, the line and paragraph separators and U+FEFF.
const WORD = /[^\s#*_`>[\]()~-]+/g;
const SEPARATOR = /[\s#*_`>[\]()~-]/;

export function countPiece(text: string): PieceCounts {
  return {
    words: text.match(WORD)?.length ?? 0,
    chars: text.length,
    opens: text !== '' && !SEPARATOR.test(text[0]!),
    closes: text !== '' && !SEPARATOR.test(text[text.length - 1]!),
  };
}

/** Adds up pieces in their order. */
export class CountsSum {
  #words = 0;
  #chars = 0;
  /** The first piece that held anything started inside a word. */
  #opens = false;
  /** The last piece that held anything ended inside a word. */
  #open = false;

  add(piece: PieceCounts): this {
    if (piece.chars === 0) return this;
    if (this.#chars === 0) this.#opens = piece.opens;
    this.#words += piece.words - (this.#open && piece.opens ? 1 : 0);
    this.#chars += piece.chars;
    this.#open = piece.closes;
    return this;
  }

  addText(text: string): this {
    return this.add(countPiece(text));
  }

  get counts(): PieceCounts {
    return { words: this.#words, chars: this.#chars, opens: this.#opens, closes: this.#open };
  }
}

/** Counts words and characters of the text. */
export function countWords(text: string): TextCounts {
  const { words, chars } = countPiece(text);
  return { words, chars };
}

// Jumping to a row by typing the start of its name. Letters typed in a quick
// run make one text ("pla" goes to "plan.md"); the same letter typed again
// and again steps through the names that start with it.

/** A pause longer than this starts a new text. */
export const TYPEAHEAD_PAUSE_MS = 800;

/** Collects the typed text; a pause starts it afresh. */
export class Typeahead {
  private text = '';
  private last = Number.NEGATIVE_INFINITY;

  /** Adds the character typed at `time` (ms) and yields the text typed so far. */
  add(char: string, time: number): string {
    if (time - this.last > TYPEAHEAD_PAUSE_MS) this.text = '';
    this.last = time;
    this.text += char;
    return this.text;
  }

  /** True while a run of typing is under way at `time`. */
  typing(time: number): boolean {
    return this.text !== '' && time - this.last <= TYPEAHEAD_PAUSE_MS;
  }
}

function fold(text: string): string {
  return text.toLocaleLowerCase();
}

/**
 * The index of the name the typed text leads to, or -1. A text of one letter
 * (or one letter repeated) looks from the name after `from`; a longer text
 * from `from` itself, so typing on keeps the row that already matches. The
 * search wraps around; letter case is ignored.
 */
export function findByPrefix(names: readonly string[], from: number, typed: string): number {
  const text = fold(typed);
  const letters = [...text];
  const repeated = letters.every((letter) => letter === letters[0]);
  const prefix = repeated ? letters[0] : text;
  if (prefix === undefined || names.length === 0) return -1;
  const start = repeated ? from + 1 : from;
  for (let step = 0; step < names.length; step++) {
    const index = (((start + step) % names.length) + names.length) % names.length;
    if (fold(names[index]!).startsWith(prefix)) return index;
  }
  return -1;
}

// The highlights of the matches: one inline decoration per match, the class
// `find-match-current` for the current one and `find-match` for the rest.
// A search draws them all; stepping moves the current class between two of
// them, and an edit while the matches follow the document redraws only the
// top-level blocks the edit touched, the rest moving along with the text.

import type { Node } from '@milkdown/kit/prose/model';
import type { Transaction } from '@milkdown/kit/prose/state';
import { Decoration, DecorationSet } from '@milkdown/kit/prose/view';
import { fitsDocument, type FindMatch } from './query';

interface HighlightSpec {
  current: boolean;
}

function highlight(match: FindMatch, current: boolean): Decoration {
  const spec: HighlightSpec = { current };
  return Decoration.inline(
    match.docFrom,
    match.docTo,
    { class: current ? 'find-match-current' : 'find-match' },
    spec,
  );
}

/** Every match that lies inside the document, the one at `current` marked as current. */
export function drawMatches(doc: Node, matches: readonly FindMatch[], current: number): DecorationSet {
  if (matches.length === 0) return DecorationSet.empty;
  const size = doc.content.size;
  const decorations: Decoration[] = [];
  matches.forEach((match, index) => {
    if (fitsDocument(match, size)) decorations.push(highlight(match, index === current));
  });
  return DecorationSet.create(doc, decorations);
}

/** The highlight of the match drawn as current (`current`) or not, made the other kind. */
function redrawOne(
  set: DecorationSet,
  doc: Node,
  match: FindMatch | undefined,
  current: boolean,
): DecorationSet {
  if (!match || !fitsDocument(match, doc.content.size)) return set;
  const drawn = set
    .find(match.docFrom, match.docTo, (spec: HighlightSpec) => spec.current !== current)
    .filter((d) => d.from === match.docFrom && d.to === match.docTo);
  if (drawn.length === 0) return set;
  return set.remove(drawn).add(doc, [highlight(match, current)]);
}

/** The highlights with the current match moved from one index to another. */
export function moveCurrent(
  set: DecorationSet,
  doc: Node,
  matches: readonly FindMatch[],
  from: number,
  to: number,
): DecorationSet {
  if (from === to) return set;
  return redrawOne(redrawOne(set, doc, matches[from], false), doc, matches[to], true);
}

/**
 * The part of the transaction's document its steps replaced, widened to
 * whole top-level blocks; null when no step replaced anything (only marks or
 * attributes changed).
 */
function editedBlocks(tr: Transaction): { from: number; to: number } | null {
  let from = Infinity;
  let to = -Infinity;
  const maps = tr.mapping.maps;
  maps.forEach((map, i) => {
    map.forEach((_oldStart, _oldEnd, start, end) => {
      const later = tr.mapping.slice(i + 1);
      from = Math.min(from, later.map(start, -1));
      to = Math.max(to, later.map(end, 1));
    });
  });
  if (from > to) return null;
  const doc = tr.doc;
  const size = doc.content.size;
  const $from = doc.resolve(Math.max(0, Math.min(from, size)));
  const $to = doc.resolve(Math.max(0, Math.min(to, size)));
  return {
    from: $from.depth > 0 ? $from.before(1) : $from.pos,
    to: $to.depth > 0 ? $to.after(1) : $to.pos,
  };
}

/**
 * The highlights after an edit, for the matches found again in the edited
 * document (the first one current): those of the edited blocks drawn anew,
 * the others carried along. `before` are the highlights of the matches
 * `matchesBefore` (with `currentBefore` current) in the document before it.
 */
export function redrawEdited(
  before: DecorationSet,
  matchesBefore: readonly FindMatch[],
  currentBefore: number,
  tr: Transaction,
  matches: readonly FindMatch[],
): DecorationSet {
  if (matches.length === 0) return DecorationSet.empty;
  const doc = tr.doc;
  let set = before.map(tr.mapping, doc);
  const edited = editedBlocks(tr);
  if (edited) {
    const inEdited = matches.filter((m) => m.docFrom >= edited.from && m.docTo <= edited.to);
    set = set.remove(set.find(edited.from, edited.to)).add(
      doc,
      inEdited.map((m) => highlight(m, false)),
    );
  }
  // The match current before, where it still stands out, is a plain one now.
  const old = matchesBefore[currentBefore];
  if (old) {
    const from = tr.mapping.map(old.docFrom, 1);
    const to = tr.mapping.map(old.docTo, -1);
    const stale = set.find(from, to, (spec: HighlightSpec) => spec.current);
    const plain = stale.map((d) => highlight({ from: 0, to: 0, docFrom: d.from, docTo: d.to }, false));
    // Removing empties the list it is given.
    set = set.remove(stale).add(doc, plain);
  }
  return redrawOne(set, doc, matches[0], true);
}

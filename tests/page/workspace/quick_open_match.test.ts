import { describe, expect, it } from 'vitest';
import { QuickOpenMatcher, foldCase, type QuickOpenItem } from '../../../page/workspace/quick_open_match';

const labels = [
  'notes/meeting-notes.md',
  'notes/minutes.md',
  'projects/plan.md',
  'projects/planet/mars.md',
  'archive/2019/old-plan.md',
  'README.md',
  'journal/Журнал-январь.md',
  'diary/MeetingRecap.md',
  'photos/beach.png',
];

function items(recent: readonly string[] = []): QuickOpenItem[] {
  return labels.map((label) => ({ path: `/home/u/${label}`, label, recent: recent.indexOf(label) }));
}

function ranked(query: string, recent: readonly string[] = [], limit = 50): string[] {
  return new QuickOpenMatcher(items(recent)).rank(query, limit).map((r) => r.item.label);
}

describe('QuickOpenMatcher ranking', () => {
  it.each([
    // The letters in order, not side by side; nothing else has them in that order.
    ['mtn', ['notes/meeting-notes.md', 'diary/MeetingRecap.md']],
    ['nalp', []],
    // A match in the name beats one that needs the folders; a name that starts
    // with the query beats one where it starts a later word.
    ['plan', ['projects/plan.md', 'archive/2019/old-plan.md', 'projects/planet/mars.md']],
    // Only the folder has these letters.
    ['arch2019', ['archive/2019/old-plan.md']],
    // Case and script do not matter; spaces are ignored.
    ['ЖУРНАЛ', ['journal/Журнал-январь.md']],
    ['журнал янв', ['journal/Журнал-январь.md']],
    ['meeting notes', ['notes/meeting-notes.md']],
    // Word starts of a name written in capitals count like those after a dash.
    ['mr', ['diary/MeetingRecap.md', 'projects/planet/mars.md']],
    // Any file, not only notes.
    ['beach', ['photos/beach.png']],
  ])('%j ranks %j', (query, expected) => {
    expect(ranked(query)).toEqual(expected);
  });

  it('lists recent files first, in their order, then the rest by name, for an empty query', () => {
    expect(ranked('', ['projects/plan.md', 'README.md'], 5)).toEqual([
      'projects/plan.md',
      'README.md',
      'archive/2019/old-plan.md',
      'diary/MeetingRecap.md',
      'journal/Журнал-январь.md',
    ]);
    expect(ranked('   ', [], 2)).toEqual(['README.md', 'archive/2019/old-plan.md']);
  });

  it('lifts a recent file above an equal match but not above a much better one', () => {
    // Both names start with "meeting"; the shorter label wins the tie.
    expect(ranked('meeting')).toEqual(['diary/MeetingRecap.md', 'notes/meeting-notes.md']);
    expect(ranked('meeting', ['notes/meeting-notes.md'])).toEqual([
      'notes/meeting-notes.md',
      'diary/MeetingRecap.md',
    ]);
    // A scattered match in a recent file stays below a name that starts with the query.
    expect(ranked('plan', ['projects/planet/mars.md'])[0]).toBe('projects/plan.md');
  });

  it('keeps the best ones within the limit', () => {
    expect(ranked('md', [], 2)).toEqual(ranked('md').slice(0, 2));
    expect(ranked('md')).toHaveLength(8);
  });
});

describe('QuickOpenMatcher hits', () => {
  it.each([
    // Word starts are preferred over the first occurrence.
    ['mtn', 'notes/meeting-notes.md', 'm t n'],
    ['plan', 'archive/2019/old-plan.md', 'plan'],
    ['mr', 'diary/MeetingRecap.md', 'M R'],
    ['arch2019', 'archive/2019/old-plan.md', 'arch 2019'],
    ['ЖУРНАЛ', 'journal/Журнал-январь.md', 'Журнал'],
  ])('%j marks the letters %j of %j', (query, label, marked) => {
    const result = new QuickOpenMatcher(items()).rank(query, 50).find((r) => r.item.label === label);
    expect(result).toBeDefined();
    const hits = result?.hits ?? [];
    // The marked letters in order, a space for every gap between them.
    const shown = hits.map((at, k) => (k > 0 && at !== hits[k - 1] + 1 ? ' ' : '') + label[at]).join('');
    expect(shown).toBe(marked);
  });
});

describe('QuickOpenMatcher typing on', () => {
  it('gives the same results narrowing letter by letter, deleting and starting over as a fresh matcher', () => {
    const matcher = new QuickOpenMatcher(items());
    const steps = ['p', 'pl', 'pla', 'plan', 'pla', 'n', 'no', '', 'r', 'rea'];
    for (const query of steps) {
      expect(
        matcher.rank(query, 50).map((r) => r.item.label),
        query,
      ).toEqual(ranked(query));
    }
  });
});

describe('foldCase', () => {
  it('keeps every letter at its index, also where lower-casing changes the length', () => {
    expect(foldCase('ÉTÉ Журнал')).toBe('été журнал');
    const odd = 'Straße İstanbul';
    expect(foldCase(odd)).toHaveLength(odd.length);
    expect(foldCase(odd).startsWith('straße ')).toBe(true);
  });
});

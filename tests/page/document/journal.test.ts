import { beforeEach, describe, expect, it, vi } from 'vitest';

// A host whose journal commands answer only when the test lets them, in any order.
const host = vi.hoisted(() => ({
  calls: [] as string[],
  pending: [] as { resolve: () => void; reject: (e: string) => void }[],
  entries: [] as unknown[],
}));

vi.mock('../../../page/host/bridge', () => ({
  invoke: vi.fn((name: string, args: Record<string, unknown>) => {
    if (name === 'journal_list') return Promise.resolve(host.entries);
    host.calls.push(
      `${name} ${String(args.id)}${'content' in args ? ` ${String(args.path)}:${String(args.content)}` : ''}`,
    );
    return new Promise<void>((resolve, reject) => host.pending.push({ resolve, reject }));
  }),
}));
vi.mock('../../../page/ui/toast', () => ({ showToast: vi.fn() }));

import * as toast from '../../../page/ui/toast';

type Journal = typeof import('../../../page/document/journal');
let journal: Journal;

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Answers the oldest command still waiting. */
async function answer(failure?: string): Promise<void> {
  const next = host.pending.shift()!;
  if (failure) next.reject(failure);
  else next.resolve();
  await flush();
}

beforeEach(async () => {
  vi.resetModules();
  vi.mocked(toast.showToast).mockClear();
  host.calls = [];
  host.pending = [];
  journal = await import('../../../page/document/journal');
});

describe('the journal', () => {
  it('sends one command at a time, and only the newest text of an entry', async () => {
    journal.journalWrite('a', '/n/a.md', 'one');
    journal.journalWrite('a', '/n/a.md', 'two');
    journal.journalWrite('a', '/n/a.md', 'three');
    journal.journalWrite('b', null, 'untitled');
    await flush();
    expect(host.calls).toEqual(['journal_write a /n/a.md:one']);
    await answer();
    expect(host.calls.slice(1)).toEqual(['journal_write a /n/a.md:three']);
    await answer();
    await answer();
    expect(host.calls.slice(2)).toEqual(['journal_write b null:untitled']);
  });

  it('a removal asked for while a write is under way comes after it', async () => {
    journal.journalWrite('a', '/n/a.md', 'text');
    const removed = journal.journalRemove('a');
    await answer();
    await answer();
    await removed;
    expect(host.calls).toEqual(['journal_write a /n/a.md:text', 'journal_remove a']);
  });

  it('sends nothing for text it already kept, nor removes an entry it never wrote', async () => {
    journal.journalWrite('a', '/n/a.md', 'text');
    await answer();
    journal.journalWrite('a', '/n/a.md', 'text');
    await journal.journalRemove('never written');
    await flush();
    expect(host.calls).toEqual(['journal_write a /n/a.md:text']);
    // A new path is a change: the entry follows a save under another name.
    journal.journalWrite('a', '/n/b.md', 'text');
    await flush();
    expect(host.calls.slice(1)).toEqual(['journal_write a /n/b.md:text']);
  });

  it('removes an entry found at start-up once it is taken as its own', async () => {
    journal.adoptJournalEntry({ id: 'old', path: null, content: 'kept', saved_at: 1 });
    const removed = journal.journalRemove('old');
    await flush();
    await answer();
    await removed;
    expect(host.calls).toEqual(['journal_remove old']);
  });

  it('shows a failure once per cause and tries again with the next text', async () => {
    const full = 'Cannot write the recovery journal: No space left on device (os error 28)';
    for (const text of ['one', 'two', 'three']) {
      journal.journalWrite('a', null, text);
      await flush();
      await answer(full);
    }
    expect(vi.mocked(toast.showToast).mock.calls).toEqual([[full]]);
    journal.journalWrite('a', null, 'four');
    await flush();
    await answer();
    expect(host.calls.at(-1)).toBe('journal_write a null:four');
  });
});

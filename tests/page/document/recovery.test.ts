import { beforeEach, describe, expect, it, vi } from 'vitest';

const disk = vi.hoisted(() => new Map<string, string>());

vi.mock('../../../page/host/bridge', () => ({
  invoke: vi.fn(async (_name: string, args: { path: string }) => {
    const content = disk.get(args.path);
    if (content === undefined) throw `Cannot read ${args.path}: No such file or directory (os error 2)`;
    return { content, modified: 1 };
  }),
}));
vi.mock('../../../page/document/journal', () => ({
  journalEntries: vi.fn(),
  journalRemove: vi.fn(async () => undefined),
}));
vi.mock('../../../page/ui/prompts', () => ({ askRecovery: vi.fn() }));

import * as journal from '../../../page/document/journal';
import * as prompts from '../../../page/ui/prompts';
import { offerRecovery as offerEntries, type Restore } from '../../../page/document/recovery';

/** The workspace's restore, as start-up hands it over. */
const lifecycle = { openRecovered: vi.fn<Restore>(async () => true) };
const offerRecovery = () => offerEntries(lifecycle.openRecovered);

const entry = (id: string, path: string | null, content: string) => ({ id, path, content, saved_at: 1000 });

beforeEach(() => {
  vi.clearAllMocks();
  disk.clear();
});

describe('offerRecovery', () => {
  it.each([
    ['restore', [], ['kept']],
    ['discard', ['kept'], []],
    ['later', [], []],
  ] as const)('answered "%s": removes %j, restores %j', async (choice, removed, restored) => {
    disk.set('/n/a.md', 'on disk');
    vi.mocked(journal.journalEntries).mockResolvedValueOnce([entry('kept', '/n/a.md', 'unsaved')]);
    vi.mocked(prompts.askRecovery).mockResolvedValueOnce(choice);
    await offerRecovery();
    expect(prompts.askRecovery).toHaveBeenCalledWith({
      path: '/n/a.md',
      savedAt: 1000,
      recovered: 'unsaved',
      current: 'on disk',
      missing: false,
    });
    expect(vi.mocked(journal.journalRemove).mock.calls.map(([id]) => id)).toEqual(removed);
    expect(vi.mocked(lifecycle.openRecovered).mock.calls.map(([e]) => e.id)).toEqual(restored);
  });

  it('restores against the file as it is after the answer', async () => {
    disk.set('/n/a.md', 'before');
    vi.mocked(journal.journalEntries).mockResolvedValueOnce([entry('kept', '/n/a.md', 'unsaved')]);
    vi.mocked(prompts.askRecovery).mockImplementationOnce(async () => {
      disk.set('/n/a.md', 'changed while asked');
      return 'restore';
    });
    await offerRecovery();
    expect(vi.mocked(lifecycle.openRecovered).mock.calls[0][1]?.content).toBe('changed while asked');
  });

  it('removes quietly an entry whose file already holds its text, and asks about the others in order', async () => {
    disk.set('/n/saved.md', 'same');
    vi.mocked(journal.journalEntries).mockResolvedValueOnce([
      entry('saved', '/n/saved.md', 'same'),
      entry('gone', '/n/gone.md', 'text of a vanished file'),
      entry('untitled', null, 'draft'),
    ]);
    vi.mocked(prompts.askRecovery).mockResolvedValue('later');
    await offerRecovery();
    expect(journal.journalRemove).toHaveBeenCalledWith('saved');
    expect(vi.mocked(prompts.askRecovery).mock.calls.map(([offer]) => offer)).toEqual([
      {
        path: '/n/gone.md',
        savedAt: 1000,
        recovered: 'text of a vanished file',
        current: null,
        missing: true,
      },
      { path: null, savedAt: 1000, recovered: 'draft', current: null, missing: false },
    ]);
  });
});

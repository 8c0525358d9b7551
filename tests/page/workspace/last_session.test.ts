import { beforeEach, describe, expect, it, vi } from 'vitest';

const host = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('../../../page/host/bridge', () => ({ invoke: host.invoke }));

import type * as LastSession from '../../../page/workspace/last_session';

let session: typeof LastSession;

const place = (path: string, at = 1) => ({ path, anchor: at, head: at, block: 0, offset: 0 });
const writes = () =>
  host.invoke.mock.calls.filter(([name]) => name === 'session_write').map(([, args]) => args);

beforeEach(async () => {
  vi.resetModules();
  host.invoke.mockReset();
  host.invoke.mockResolvedValue(null);
  session = await import('../../../page/workspace/last_session');
});

describe("the host's answer", () => {
  it('reads a whole session', () => {
    const answer = {
      command_line_file: false,
      document: '/n/a.md',
      folder: '/n',
      places: [{ path: '/n/a.md', anchor: 5, head: 9, block: 2, offset: -3 }],
    };
    expect(session.readSessionAnswer(answer)).toEqual({
      commandLineFile: false,
      document: '/n/a.md',
      folder: '/n',
      places: [{ path: '/n/a.md', anchor: 5, head: 9, block: 2, offset: -3 }],
    });
  });

  it.each([
    ['nothing', null],
    ['text', 'session'],
    ['wrong kinds', { command_line_file: 'yes', document: 3, folder: '', places: {} }],
  ])('reads %s as no session', (_label, answer) => {
    expect(session.readSessionAnswer(answer)).toEqual({
      commandLineFile: false,
      document: null,
      folder: null,
      places: [],
    });
  });

  it('keeps only the places that make sense, no more than the limit', () => {
    const places = [
      place('/ok.md'),
      { ...place('/negative.md'), anchor: -1 },
      { ...place('/fraction.md'), block: 0.5 },
      { ...place('/nan.md'), offset: Number.NaN },
      { ...place(''), anchor: 1 },
      'text',
      ...Array.from({ length: 30 }, (_, i) => place(`/n${i}.md`)),
    ];
    const read = session.readSessionAnswer({ places }).places;
    expect(read).toHaveLength(session.PLACES_LIMIT);
    expect(read[0].path).toBe('/ok.md');
    expect(read[1].path).toBe('/n0.md');
  });
});

describe('places', () => {
  it('put the newest first, keep one per document and drop the oldest beyond the limit', () => {
    let places = Array.from({ length: session.PLACES_LIMIT }, (_, i) => place(`/n${i}.md`));
    places = session.withPlace(places, place('/n5.md', 40));
    expect(places[0]).toEqual(place('/n5.md', 40));
    expect(places.filter((p) => p.path === '/n5.md')).toHaveLength(1);
    expect(places).toHaveLength(session.PLACES_LIMIT);
    places = session.withPlace(places, place('/new.md'));
    expect(places.map((p) => p.path).slice(0, 2)).toEqual(['/new.md', '/n5.md']);
    expect(places).toHaveLength(session.PLACES_LIMIT);
    expect(places.at(-1)!.path).toBe('/n18.md');
  });

  it('are found by path, as the session had them at start', async () => {
    host.invoke.mockResolvedValueOnce({
      document: '/a.md',
      places: [{ ...place('/a.md', 7), block: 3, offset: 4 }],
    });
    await session.loadSession();
    expect(session.placeOf('/a.md')).toEqual({ anchor: 7, head: 7, block: 3, offset: 4 });
    expect(session.placeOf('/b.md')).toBeNull();
    session.notePlace('/b.md', { anchor: 2, head: 5, block: 0, offset: 0 });
    expect(session.placeOf('/b.md')).toEqual({ anchor: 2, head: 5, block: 0, offset: 0 });
  });
});

describe('writing the session', () => {
  it('writes a change of document or folder at once, a place with the next write, and nothing twice', async () => {
    host.invoke.mockResolvedValueOnce({ document: '/n/a.md', folder: '/n', places: [] });
    await session.loadSession();
    session.noteDocument('/n/a.md');
    session.noteFolder('/n');
    session.notePlace('/n/a.md', { anchor: 3, head: 3, block: 1, offset: 2 });
    await session.keepSession();
    session.noteDocument('/n/b.md');
    await session.keepSession();
    await session.keepSession();
    expect(writes()).toEqual([
      {
        document: '/n/a.md',
        folder: '/n',
        places: [{ path: '/n/a.md', anchor: 3, head: 3, block: 1, offset: 2 }],
      },
      {
        document: '/n/b.md',
        folder: '/n',
        places: [{ path: '/n/a.md', anchor: 3, head: 3, block: 1, offset: 2 }],
      },
    ]);
  });

  it('one write at a time, in order, each with the session as it was when asked', async () => {
    const answers: (() => void)[] = [];
    host.invoke.mockImplementation((name: string) =>
      name === 'session_write'
        ? new Promise<void>((resolve) => answers.push(resolve))
        : Promise.resolve(null),
    );
    session.noteDocument('/one.md');
    session.noteDocument('/two.md');
    await Promise.resolve();
    await Promise.resolve();
    expect(writes()).toHaveLength(1);
    answers.shift()!();
    await vi.waitFor(() => expect(writes()).toHaveLength(2));
    answers.shift()!();
    await session.keepSession();
    expect(writes().map((w) => (w as { document: string }).document)).toEqual(['/one.md', '/two.md']);
  });

  it('goes on after a write the host refused, and tries the same session again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    host.invoke.mockRejectedValueOnce(new Error('Cannot keep the session in /s: disk full'));
    session.noteFolder('/n');
    await session.keepSession();
    await session.keepSession();
    expect(writes()).toHaveLength(2);
  });
});

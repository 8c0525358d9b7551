import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, settle, type HostCall } from './fake_host';
import { closeTopLayer } from '../../../page/ui/layers';
import { workspace } from '../../../page/workspace/workspace';
import * as sidebar from '../../../page/workspace/sidebar';
import {
  closeFolderResults,
  folderSearchRoot,
  initFolderResults,
  searchInFolder,
  type SearchResult,
} from '../../../page/workspace/folder_search';

vi.mock('../../../page/workspace/sidebar', () => ({ sidebarRoot: vi.fn(() => null) }));
const sidebarRoot = vi.mocked(sidebar.sidebarRoot);
const openPath = vi.spyOn(workspace, 'open').mockResolvedValue(undefined);
const setCurrentPath = (path: string | null) => workspace.active.setPath(path);

type Answer = (args: Record<string, unknown>) => unknown;
let answers: Record<string, Answer>;
let calls: HostCall[];

const byId = (id: string) => document.getElementById(id)!;
const title = () => byId('folder-results-title').textContent;
const rows = () => [...byId('folder-results-body').children] as HTMLElement[];
const commands = () => calls.map((c) => c.cmd);
const hit = (path: string, line_no: number, line: string) => ({ path, line_no, line });

beforeAll(() => {
  document.body.innerHTML = `
    <div id="folder-results" hidden>
      <div class="folder-results-bar">
        <span id="folder-results-title"></span>
        <button type="button" id="folder-results-close">✕</button>
      </div>
      <div id="folder-results-body"></div>
    </div>
    <div id="toast" hidden></div>`;
  initFolderResults();
});

beforeEach(() => {
  vi.clearAllMocks();
  sidebarRoot.mockReturnValue(null);
  setCurrentPath(null);
  answers = {
    'dialog.open': () => '/picked',
    'path.dirname': (args) => String(args.path).replace(/\/[^/]*$/, ''),
    search_dir: () => ({ hits: [], truncated: false }),
  };
  calls = installFakeHost(async (cmd, args) => {
    const answer = answers[cmd];
    if (!answer) throw `unexpected ${cmd}`;
    return answer(args);
  });
  byId('toast').hidden = true;
});

afterEach(() => {
  closeFolderResults();
  expect(closeTopLayer()).toBe(false); // closing leaves no layer behind
});

describe('choosing the folder', () => {
  it('takes the sidebar root even when the document lies elsewhere', async () => {
    sidebarRoot.mockReturnValue('/root');
    setCurrentPath('/elsewhere/doc.md');
    expect(await folderSearchRoot()).toBe('/root');
    expect(commands()).toEqual([]);
  });

  it("takes the open document's folder without a root, and shows no dialog", async () => {
    setCurrentPath('/notes/sub/doc.md');
    expect(await folderSearchRoot()).toBe('/notes/sub');
    expect(commands()).toEqual(['path.dirname']);
  });

  it('asks for a folder with neither, for this search only', async () => {
    expect(await folderSearchRoot()).toBe('/picked');
    expect(calls).toEqual([{ cmd: 'dialog.open', args: { directory: true } }]);
    answers['dialog.open'] = () => null;
    expect(await folderSearchRoot()).toBeNull();
  });

  it('shows a failing dialog in the toast', async () => {
    answers['dialog.open'] = () => {
      throw 'no dialog';
    };
    expect(await folderSearchRoot()).toBeNull();
    expect(byId('toast').textContent).toBe('no dialog');
  });
});

describe('a search', () => {
  it('sends the query as typed, ignoring case, and titles the panel while it runs', async () => {
    sidebarRoot.mockReturnValue('/root');
    let finish: (r: SearchResult) => void = () => undefined;
    answers.search_dir = () => new Promise((done) => (finish = done));
    const search = searchInFolder(' Hello ');
    await settle();
    expect(byId('folder-results').hidden).toBe(false);
    expect(title()).toBe('Поиск в /root…');
    expect(calls.at(-1)).toEqual({
      cmd: 'search_dir',
      args: { root: '/root', query: ' Hello ', caseSensitive: false },
    });
    finish({ hits: [hit('/root/a.md', 3, 'hello')], truncated: false });
    await search;
    expect(title()).toBe('/root: совпадений « Hello » — 1');
  });

  it('lists one row per hit in the host order: name, line number and the trimmed line', async () => {
    sidebarRoot.mockReturnValue('/n');
    answers.search_dir = () => ({
      hits: [hit('/n/sub/b.md', 12, '    indented plan  '), hit('C:\\n\\a.md', 1, '<b>plan</b>\t')],
      truncated: false,
    });
    await searchInFolder('plan');
    expect(title()).toBe('/n: совпадений «plan» — 2');
    expect(rows().map((r) => [r.className, r.textContent, r.title])).toEqual([
      ['folder-hit', 'b.md:12 indented plan', '/n/sub/b.md'],
      ['folder-hit', 'a.md:1 <b>plan</b>', 'C:\\n\\a.md'],
    ]);
  });

  it.each([
    [{ hits: [], truncated: false }, '/n: совпадений «x» — 0'],
    [
      { hits: Array.from({ length: 500 }, (_, i) => hit('/n/a.md', i + 1, 'x')), truncated: true },
      '/n: показаны первые 500 совпадений «x»',
    ],
  ])('titles a result of %#', async (result, expected) => {
    sidebarRoot.mockReturnValue('/n');
    answers.search_dir = () => result;
    await searchInFolder('x');
    expect(title()).toBe(expected);
    expect(rows()).toHaveLength(result.hits.length);
  });

  it('opens the file of a clicked hit and stays open', async () => {
    sidebarRoot.mockReturnValue('/n');
    answers.search_dir = () => ({ hits: [hit('/n/a.md', 1, 'x'), hit('/n/b.md', 4, 'x')], truncated: false });
    await searchInFolder('x');
    rows()[1].click();
    expect(openPath).toHaveBeenCalledWith('/n/b.md');
    expect(byId('folder-results').hidden).toBe(false);
  });

  it('shows a failure in the toast and keeps the panel with its searching title', async () => {
    sidebarRoot.mockReturnValue('/n');
    answers.search_dir = () => {
      throw 'Cannot search /n: not a directory';
    };
    await searchInFolder('x');
    expect(byId('toast').textContent).toBe('Cannot search /n: not a directory');
    expect(byId('folder-results').hidden).toBe(false);
    expect(title()).toBe('Поиск в /n…');
    expect(rows()).toEqual([]);
  });

  it.each([
    ['an empty query (the folder is still chosen)', '', () => undefined, ['dialog.open']],
    ['a cancelled dialog', 'x', () => (answers['dialog.open'] = () => null), ['dialog.open']],
    [
      'a failing path service',
      'x',
      () => {
        setCurrentPath('/n/doc.md');
        answers['path.dirname'] = () => {
          throw 'no path service';
        };
      },
      ['path.dirname'],
    ],
  ])('ends silently for %s', async (_name, query, arrange, asked) => {
    arrange();
    await searchInFolder(query);
    expect(commands()).toEqual(asked);
    expect(byId('folder-results').hidden).toBe(true);
    expect(byId('toast').hidden).toBe(true);
  });
});

describe('closing and repeated searches', () => {
  it('closes with its button and with Escape, one layer per panel', async () => {
    sidebarRoot.mockReturnValue('/n');
    await searchInFolder('x');
    await searchInFolder('y');
    byId('folder-results-close').click();
    expect(byId('folder-results').hidden).toBe(true);
    expect(closeTopLayer()).toBe(false);

    await searchInFolder('x');
    expect(closeTopLayer()).toBe(true);
    expect(byId('folder-results').hidden).toBe(true);
    expect(closeTopLayer()).toBe(false);
  });

  it('replaces the list with a new search', async () => {
    sidebarRoot.mockReturnValue('/n');
    answers.search_dir = (args) => ({ hits: [hit('/n/a.md', 1, String(args.query))], truncated: false });
    await searchInFolder('first');
    await searchInFolder('second');
    expect(rows().map((r) => r.textContent)).toEqual(['a.md:1 second']);
  });

  it('never lets a late answer of an earlier search replace a newer one', async () => {
    sidebarRoot.mockReturnValue('/n');
    const pending = new Map<string, (r: SearchResult | Error) => void>();
    answers.search_dir = (args) =>
      new Promise((done, fail) =>
        pending.set(String(args.query), (r) => (r instanceof Error ? fail(r.message) : done(r))),
      );
    const first = searchInFolder('first');
    await settle();
    const second = searchInFolder('second');
    await settle();

    pending.get('first')!(new Error('late failure'));
    await first;
    expect(byId('toast').hidden).toBe(true);
    expect(title()).toBe('Поиск в /n…');

    pending.get('second')!({ hits: [hit('/n/b.md', 2, 'second')], truncated: false });
    await second;
    expect(title()).toBe('/n: совпадений «second» — 1');

    const third = searchInFolder('third');
    await settle();
    const fourth = searchInFolder('fourth');
    await settle();
    pending.get('fourth')!({ hits: [], truncated: false });
    await fourth;
    pending.get('third')!({ hits: [hit('/n/c.md', 3, 'third')], truncated: false });
    await third;
    expect(title()).toBe('/n: совпадений «fourth» — 0');
    expect(rows()).toEqual([]);
  });

  it('keeps the shown search when a newer one ends before it starts', async () => {
    sidebarRoot.mockReturnValue('/n');
    let finish: (r: SearchResult) => void = () => undefined;
    answers.search_dir = () => new Promise((done) => (finish = done));
    const first = searchInFolder('first');
    await settle();
    await searchInFolder(''); // Enter on an empty query
    finish({ hits: [hit('/n/a.md', 1, 'first')], truncated: false });
    await first;
    expect(title()).toBe('/n: совпадений «first» — 1');
  });
});

import { beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { deferred, settle } from './sidebar_fixture';

const host = vi.hoisted(() => ({ dirname: vi.fn() }));

vi.mock('../../../page/host/bridge', () => ({ path: { dirname: host.dirname } }));

import { rootSidebarAtDocumentFolder } from '../../../page/workspace/sidebar_rooting';

const folderOf = async (path: string) => path.slice(0, path.lastIndexOf('/'));
let root: Mock<(folder: string) => Promise<void>>;
let reveal: Mock<(path: string) => Promise<void>>;
/** The folder the tree shows: the last one rooted, or one the user chose. */
let shown: string | null;
let listener: ReturnType<typeof rootSidebarAtDocumentFolder>;

async function notify(currentPath: string | null, dirty = false): Promise<void> {
  listener({ currentPath, dirty });
  await settle();
}

beforeEach(() => {
  vi.resetAllMocks();
  host.dirname.mockImplementation(folderOf);
  shown = null;
  root = vi.fn(async (folder: string) => {
    shown = folder;
  });
  reveal = vi.fn(async () => undefined);
  listener = rootSidebarAtDocumentFolder({ setRoot: root, shownRoot: () => shown, reveal });
});

describe('rooting the sidebar at the document folder', () => {
  it('roots once per new folder; saves, dirty changes and closing leave the tree', async () => {
    await notify('/a/one.md');
    await notify('/a/one.md', true);
    await notify('/a/two.md');
    await notify(null);
    expect(root.mock.calls).toEqual([['/a']]);
    await notify('/b/three.md');
    await notify('/a/one.md');
    expect(root.mock.calls).toEqual([['/a'], ['/b'], ['/a']]);
  });

  it("keeps the user's root for a document inside the shown tree and reveals it once per path", async () => {
    shown = '/notes';
    await notify('/notes/sub/deep/one.md');
    await notify('/notes/sub/deep/one.md', true);
    await notify('/notes/two.md');
    expect(root).not.toHaveBeenCalled();
    expect(reveal.mock.calls).toEqual([['/notes/sub/deep/one.md'], ['/notes/two.md']]);
    // A folder whose name merely starts like the root's lies outside it.
    await notify('/notes-old/three.md');
    expect(root.mock.calls).toEqual([['/notes-old']]);
  });

  it("after the user roots the tree elsewhere, the previous document's folder does not re-root it", async () => {
    await notify('/a/one.md');
    shown = '/elsewhere';
    await notify('/a/two.md');
    expect(root.mock.calls).toEqual([['/a']]);
    await notify('/c/three.md');
    expect(root.mock.calls).toEqual([['/a'], ['/c']]);
    expect(reveal).not.toHaveBeenCalled();
  });

  it("a folder counted as rooted at before keeps the user's root from the first document on", async () => {
    // Reopened: the tree shows the folder the user had chosen, the document lies elsewhere.
    listener = rootSidebarAtDocumentFolder({ setRoot: root, shownRoot: () => shown, reveal }, '/a');
    shown = '/chosen';
    await notify('/a/one.md');
    expect(root).not.toHaveBeenCalled();
    await notify('/b/two.md');
    expect(root.mock.calls).toEqual([['/b']]);
  });

  it('compares after the lookup, so two quick notifications root once', async () => {
    const first = deferred<string>();
    const second = deferred<string>();
    host.dirname.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    listener({ currentPath: '/a/one.md', dirty: false });
    listener({ currentPath: '/a/one.md', dirty: true });
    second.resolve('/a');
    first.resolve('/a');
    await settle();
    expect(root.mock.calls).toEqual([['/a']]);
  });

  it('reports nothing and changes nothing when the lookup fails', async () => {
    host.dirname.mockRejectedValueOnce('no path service');
    await notify('/a/one.md');
    expect(root).not.toHaveBeenCalled();
    await notify('/a/one.md');
    expect(root.mock.calls).toEqual([['/a']]);
  });
});

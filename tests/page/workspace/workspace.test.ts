// The workspace with real editors in jsdom: what it tells of its documents
// (opened, closed, state, text) and when, a caret placed at open before
// anything else sees the document, and a document let go of that records
// nothing any more.

import '../document/dom_stubs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from './fake_host';
import { TextSelection } from './kit';

type WorkspaceModule = typeof import('../../../page/workspace/workspace');
let ws: WorkspaceModule['workspace'];
let disk: Map<string, string>;
let events: string[];

const name = (path: string | null) => (path === null ? 'untitled' : path.slice(path.lastIndexOf('/') + 1));

beforeEach(async () => {
  vi.resetModules();
  document.body.innerHTML = '<div id="editor"></div><div id="toast" hidden></div>';
  disk = new Map([
    ['/n/a.md', '# A\n\nfirst note\n'],
    ['/n/b.md', '# B\n\nsecond note\n'],
  ]);
  installFakeHost((cmd, args) => {
    const path = String(args.path);
    if (cmd === 'stat_path') return { size: disk.get(path)?.length ?? 0, is_dir: false };
    if (cmd === 'read_file_meta') {
      const content = disk.get(path);
      if (content === undefined) throw `Cannot read ${path}: No such file or directory (os error 2)`;
      return { content, modified: 1, size: content.length, mtime_ns: '1', hash: content };
    }
    return null;
  });
  ws = (await import('../../../page/workspace/workspace')).workspace;
  ws.configure({ root: document.getElementById('editor')! });
  events = [];
  for (const event of ['opened', 'closed', 'state', 'text'] as const) {
    ws.on(event, (doc) => events.push(`${event} ${name(doc.path)}${doc.dirty ? ' dirty' : ''}`));
  }
});

describe('the workspace', () => {
  it('tells of each open in order: the one let go of, the path, then the built document', async () => {
    await ws.open('/n/a.md');
    const first = ws.active;
    await ws.open('/n/b.md');
    expect(events).toEqual([
      'closed untitled',
      'state a.md',
      'opened a.md',
      'closed a.md',
      'state b.md',
      'opened b.md',
    ]);
    expect(first.closed).toBe(true);
    expect(ws.documents).toEqual([ws.active]);
    expect(ws.active.editor.markdown()).toBe('# B\n\nsecond note\n');
  });

  it('shows the path of the document let go of until the new one is built', async () => {
    await ws.open('/n/a.md');
    const shownWhileBuilt: (string | null)[] = [];
    ws.on('closed', () => shownWhileBuilt.push(ws.active.path));
    // The editor asks for its plugins while it builds the new instance.
    ws.configure({
      root: document.getElementById('editor')!,
      plugins: () => {
        shownWhileBuilt.push(ws.active.path);
        return [];
      },
    });
    await ws.open('/n/b.md');
    expect(shownWhileBuilt).toEqual(['/n/a.md', '/n/a.md']);
    expect(ws.active.path).toBe('/n/b.md');
  });

  it('places the caret of one open before anyone hears of the document', async () => {
    let seenAt: number | null = null;
    ws.on('opened', (doc) => (seenAt = doc.view!.state.selection.from));
    await ws.open('/n/a.md', {
      place: (doc) => {
        const view = doc.view!;
        view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 8)));
      },
    });
    expect(seenAt).toBe(8);
    await ws.open('/n/b.md');
    expect(seenAt).toBe(1);
  });

  it('tells of text changes of the active document, not of moves of the caret', async () => {
    await ws.open('/n/a.md');
    events = [];
    const view = ws.active.view!;
    view.dispatch(view.state.tr.insertText('new ', 6));
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3)));
    view.dispatch(view.state.tr.insertText('!', 3));
    expect(events).toEqual(['text a.md', 'text a.md']);
  });

  it('keeps a failed open from replacing the document', async () => {
    await ws.open('/n/a.md');
    const shown = ws.active;
    events = [];
    await expect(ws.open('/n/gone.md')).rejects.toMatch('No such file');
    expect(ws.active).toBe(shown);
    expect(shown.closed).toBe(false);
    expect(events).toEqual([]);
  });

  it('hears nothing more from a document it let go of', async () => {
    await ws.open('/n/a.md');
    const first = ws.active;
    await ws.close();
    events = [];
    first.setDirty(true);
    first.setPath('/n/elsewhere.md');
    expect(events).toEqual([]);
    expect(ws.active.path).toBeNull();
  });
});

describe('a document that the sidebar moves', () => {
  it.each([
    // document, moved item, its new place, the document's path after
    ['/n/a.md', '/n/a.md', '/n/c.md', '/n/c.md'],
    ['/n/a.md', '/n', '/archive/n', '/archive/n/a.md'],
    ['/n/a.md', '/n/a', '/n/z', '/n/a.md'],
    ['/n/a.md', '/n/a.md.bak', '/n/x', '/n/a.md'],
  ])('at %s, with %s moved to %s, is at %s with its changes kept', async (path, from, to, after) => {
    disk.set(path, 'text\n');
    await ws.open(path);
    ws.active.setDirty(true);
    ws.active.followMove(from, to);
    expect([ws.active.path, ws.active.dirty]).toEqual([after, true]);
  });

  it('trashed with its folder stays without a path, unsaved', async () => {
    await ws.open('/n/a.md');
    expect(ws.active.forgetPath('/elsewhere')).toBe(false);
    expect(ws.active.forgetPath('/n')).toBe(true);
    expect([ws.active.path, ws.active.dirty]).toEqual([null, true]);
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';

type WorkspaceModule = typeof import('../../../page/workspace/workspace');
let ws: WorkspaceModule['workspace'];
let stateOf: WorkspaceModule['stateOf'];

beforeEach(async () => {
  vi.resetModules();
  ({ workspace: ws, stateOf } = await import('../../../page/workspace/workspace'));
});

describe('the active document state', () => {
  it('starts untitled and clean', () => {
    expect(stateOf(ws.active)).toEqual({ currentPath: null, dirty: false });
  });

  it('calls listeners in registration order with the document itself', () => {
    const calls: string[] = [];
    ws.on('state', (doc) => calls.push(`a:${doc.path}`));
    ws.on('state', (doc) => {
      expect(doc).toBe(ws.active);
      calls.push(`b:${doc.path}`);
    });
    ws.active.setPath('/n/a.md');
    expect(calls).toEqual(['a:/n/a.md', 'b:/n/a.md']);
  });

  it('setPath clears the dirty flag and notifies even when nothing changed', () => {
    const listener = vi.fn();
    ws.on('state', listener);
    ws.active.setPath('/n/a.md');
    ws.active.setDirty(true);
    ws.active.setPath('/n/a.md');
    expect(stateOf(ws.active)).toEqual({ currentPath: '/n/a.md', dirty: false });
    ws.active.setPath('/n/a.md');
    expect(listener).toHaveBeenCalledTimes(4);
  });

  it('setPath keeps the path in normal form', () => {
    ws.active.setPath('/n/./sub//../a.md/');
    expect(ws.active.path).toBe('/n/a.md');
  });

  it('setDirty notifies only on a change of the flag', () => {
    const seen: boolean[] = [];
    ws.on('state', (doc) => seen.push(doc.dirty));
    ws.active.setDirty(false);
    ws.active.setDirty(true);
    ws.active.setDirty(true);
    ws.active.setDirty(false);
    expect(seen).toEqual([true, false]);
  });
});

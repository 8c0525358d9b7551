import { beforeEach, describe, expect, it, vi } from 'vitest';

type StateModule = typeof import('../../../page/document/document_state');
let state: StateModule;

beforeEach(async () => {
  vi.resetModules();
  state = await import('../../../page/document/document_state');
});

describe('document state', () => {
  it('starts untitled and clean', () => {
    expect(state.documentState).toEqual({ currentPath: null, dirty: false });
  });

  it('calls listeners in registration order with the shared record', () => {
    const calls: string[] = [];
    state.subscribeDocumentState((s) => calls.push(`a:${s.currentPath}`));
    state.subscribeDocumentState((s) => {
      expect(s).toBe(state.documentState);
      calls.push(`b:${s.currentPath}`);
    });
    state.setCurrentPath('/n/a.md');
    expect(calls).toEqual(['a:/n/a.md', 'b:/n/a.md']);
  });

  it('setCurrentPath clears the dirty flag and notifies even when nothing changed', () => {
    const listener = vi.fn();
    state.subscribeDocumentState(listener);
    state.setCurrentPath('/n/a.md');
    state.setDirty(true);
    state.setCurrentPath('/n/a.md');
    expect(state.documentState).toEqual({ currentPath: '/n/a.md', dirty: false });
    state.setCurrentPath('/n/a.md');
    expect(listener).toHaveBeenCalledTimes(4);
  });

  it('setDirty notifies only on a change of the flag', () => {
    const seen: boolean[] = [];
    state.subscribeDocumentState((s) => seen.push(s.dirty));
    state.setDirty(false);
    state.setDirty(true);
    state.setDirty(true);
    state.setDirty(false);
    expect(seen).toEqual([true, false]);
  });
});

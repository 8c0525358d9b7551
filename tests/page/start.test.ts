import { beforeEach, describe, expect, it, vi } from 'vitest';

const host = vi.hoisted(() => ({
  startupFile: null as string | null,
  automation: false as boolean | 'fails',
  closeHandler: null as null | ((request: { preventDefault(): void }) => void | Promise<void>),
  focusHandler: null as null | ((focused: boolean) => void),
  events: new Map<string, (payload: unknown) => void>(),
}));

vi.mock('../../page/host/bridge', () => ({
  invoke: vi.fn(async (name: string) =>
    name === 'get_startup_file' ? host.startupFile : `answer of ${name}`,
  ),
  isAutomation: vi.fn(async () => {
    if (host.automation === 'fails') throw 'unknown command test.automation';
    return host.automation;
  }),
  listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    host.events.set(event, handler);
    return () => undefined;
  }),
  hostWindow: {
    setTitle: vi.fn(async () => undefined),
    destroy: vi.fn(async () => undefined),
    onCloseRequested: vi.fn(async (handler: typeof host.closeHandler) => {
      host.closeHandler = handler;
      return () => undefined;
    }),
    onFocusChanged: vi.fn(async (handler: typeof host.focusHandler) => {
      host.focusHandler = handler;
      return () => undefined;
    }),
  },
}));

/** Every document editor made, with what it was given; none builds an instance. */
const editors = vi.hoisted(() => ({
  made: [] as [() => HTMLElement | null, { onReport?: (changed: boolean) => void }][],
}));
vi.mock('../../page/document/editor', () => ({
  DocumentEditor: class {
    readonly view = null;
    constructor(root: () => HTMLElement | null, options: { onReport?: (changed: boolean) => void }) {
      editors.made.push([root, options]);
    }
    fullMarkdown = () => '# Full\n';
    differsFromBaseline = () => false;
    async ensure(): Promise<void> {}
  },
}));

const drain = vi.hoisted(() => ({ gate: null as null | Promise<void> }));
vi.mock('../../page/host/input_drain', () => ({
  installInputDrain: vi.fn(),
  drainInput: vi.fn(async () => drain.gate ?? undefined),
}));

// The recovery journal is fed and offered elsewhere; here it only has to be wired.
vi.mock('../../page/document/journal_feed', () => ({
  JournalFeed: class {
    attach(): void {}
    detach(): void {}
    record(): void {}
  },
}));
vi.mock('../../page/document/journal', () => ({ journalRemove: vi.fn(async () => undefined) }));
vi.mock('../../page/document/recovery', () => ({ offerRecovery: vi.fn(async () => undefined) }));

// The other page modules started here are replaced by inert stand-ins.
vi.mock('../../page/document/clipboard');
vi.mock('../../page/document/pictures', () => ({
  initPictures: vi.fn(),
  reloadPictures: vi.fn(async () => undefined),
  picturesAwaitingWrite: vi.fn(() => false),
}));
vi.mock('../../page/document/links');
vi.mock('../../page/document/drops');
vi.mock('../../page/workspace/breadcrumbs');
vi.mock('../../page/workspace/commands');
vi.mock('../../page/workspace/keyboard');
vi.mock('../../page/workspace/menubar');
vi.mock('../../page/workspace/sidebar_visibility');
vi.mock('../../page/workspace/status_bar');
vi.mock('../../page/workspace/theme');
vi.mock('../../page/workspace/view_settings');
vi.mock('../../page/workspace/zoom');

import * as bridge from '../../page/host/bridge';
import * as commands from '../../page/workspace/commands';

// Fresh modules for every test: document-state listeners never carry over.
let startPage: typeof import('../../page/start').startPage;
let windowTitle: typeof import('../../page/start').windowTitle;
let workspace: typeof import('../../page/workspace/workspace').workspace;
/** The path and dirty flag the page shows: the active document's. */
const shownState = () => ({ currentPath: workspace.active.path, dirty: workspace.active.dirty });
const setCurrentPath = (path: string | null) => workspace.active.setPath(path);
const setDirty = (dirty: boolean) => workspace.active.setDirty(dirty);

/** The document operations start-up wires, watched in place of the real ones. */
let lifecycle: Awaited<ReturnType<typeof watchOperations>>;
let mocked: typeof lifecycle & {
  destroy: ReturnType<typeof vi.mocked<typeof bridge.hostWindow.destroy>>;
  setTitle: ReturnType<typeof vi.mocked<typeof bridge.hostWindow.setTitle>>;
};

async function watchOperations() {
  const { OpenDocument } = await import('../../page/document/open_document');
  return {
    openPath: vi.spyOn(workspace, 'open').mockResolvedValue(undefined),
    guardUnsaved: vi.spyOn(workspace, 'guardUnsaved').mockResolvedValue(true),
    ensureEditor: vi.spyOn(workspace, 'ensureEditor').mockResolvedValue(undefined),
    catchUp: vi.spyOn(OpenDocument.prototype, 'catchUpDirtyFlag').mockImplementation(() => undefined),
    checkExternalChange: vi.spyOn(OpenDocument.prototype, 'checkExternalChange').mockResolvedValue(undefined),
    scheduleAutosave: vi.spyOn(OpenDocument.prototype, 'scheduleAutosave'),
    cancelAutosave: vi.spyOn(OpenDocument.prototype, 'cancelAutosave'),
  };
}

function pageBody(): void {
  document.body.innerHTML = `
    <div id="editor"></div>
    <button id="btn-open"></button><button id="btn-save"></button><button id="btn-save-as"></button>
    <button id="btn-open-folder"></button>`;
}

async function requestClose(): Promise<boolean> {
  let held = false;
  await host.closeHandler!({ preventDefault: () => (held = true) });
  return held;
}

beforeEach(async () => {
  vi.resetModules();
  vi.clearAllMocks();
  ({ startPage, windowTitle } = await import('../../page/start'));
  workspace = (await import('../../page/workspace/workspace')).workspace;
  lifecycle = await watchOperations();
  mocked = {
    ...lifecycle,
    destroy: vi.mocked(bridge.hostWindow.destroy),
    setTitle: vi.mocked(bridge.hostWindow.setTitle),
  };
  editors.made = [];
  Object.assign(host, { startupFile: null, automation: false, closeHandler: null, focusHandler: null });
  host.events.clear();
  delete window.__quiltpadTest;
  pageBody();
});

describe('windowTitle', () => {
  it.each([
    [null, false, 'Untitled — quiltpad'],
    [null, true, '● Untitled — quiltpad'],
    ['/home/u/notes/a.md', false, 'a.md — quiltpad'],
    ['/home/u/notes/a.md', true, '● a.md — quiltpad'],
    ['notes\\b.md', false, 'b.md — quiltpad'],
  ])('%s, dirty %s: "%s"', (currentPath, dirty, title) => {
    expect(windowTitle({ currentPath, dirty })).toBe(title);
  });
});

describe('startPage', () => {
  it('builds the editor in #editor with a callback that sets the flag, then the timer', async () => {
    await startPage();
    const [root, { onReport }] = editors.made[0]!;
    const onDirty = onReport!;
    expect(root()).toBe(document.getElementById('editor'));
    onDirty(true);
    expect(shownState().dirty).toBe(true);
    expect(lifecycle.scheduleAutosave).toHaveBeenCalledTimes(1);
    onDirty(false);
    expect(shownState().dirty).toBe(false);
    expect(lifecycle.cancelAutosave).toHaveBeenCalledTimes(1);
  });

  it('keeps the host title until the first change, then follows the document state', async () => {
    await startPage();
    expect(mocked.setTitle).not.toHaveBeenCalled();
    setCurrentPath('/n/a.md');
    setDirty(true);
    expect(mocked.setTitle.mock.calls.map(([title]) => title)).toEqual([
      'a.md — quiltpad',
      '● a.md — quiltpad',
    ]);
  });

  it('runs the toolbar commands', async () => {
    await startPage();
    for (const [id, command] of [
      ['btn-open', 'open'],
      ['btn-save', 'save'],
      ['btn-save-as', 'saveAs'],
      ['btn-open-folder', 'openFolder'],
    ]) {
      document.getElementById(id)!.click();
      expect(commands.runCommand).toHaveBeenLastCalledWith(command);
    }
  });

  it('opens the start-up file last, and shows the untitled document without one', async () => {
    host.startupFile = 'notes.md';
    await startPage();
    expect(mocked.openPath).toHaveBeenCalledWith('notes.md');

    vi.clearAllMocks();
    host.startupFile = '';
    await startPage();
    expect(mocked.openPath).not.toHaveBeenCalled();
  });

  it.each([
    ['a start-up file', 'notes.md', ['openPath notes.md', 'ensureEditor', 'input.ready']],
    ['no start-up file', null, ['ensureEditor', 'input.ready']],
  ])(
    'builds the one editor only once the document is known (%s), then takes the held input',
    async (_, startupFile, order) => {
      host.startupFile = startupFile;
      const seen: string[] = [];
      mocked.openPath.mockImplementationOnce(async (path) => void seen.push(`openPath ${path}`));
      mocked.ensureEditor.mockImplementationOnce(async () => void seen.push('ensureEditor'));
      vi.mocked(bridge.invoke).mockImplementation(async (name: string) => {
        if (name === 'input.ready') seen.push(name);
        return name === 'get_startup_file' ? host.startupFile : `answer of ${name}`;
      });
      await startPage();
      expect(seen).toEqual(order);
      // Nothing is built before the document is known.
      expect(editors.made).toHaveLength(1);
    },
  );

  it('finishes although the start-up file could not be opened', async () => {
    host.startupFile = '/gone.md';
    mocked.openPath.mockRejectedValueOnce('Cannot read /gone.md: No such file or directory (os error 2)');
    await expect(startPage()).resolves.toBeUndefined();
  });

  it('opens the path of every "open-path" event', async () => {
    await startPage();
    host.events.get('open-path')!('/n/second.md');
    expect(mocked.openPath).toHaveBeenCalledWith('/n/second.md');
  });

  it('checks the file on disk when the window gains focus only', async () => {
    await startPage();
    host.focusHandler!(false);
    expect(lifecycle.checkExternalChange).not.toHaveBeenCalled();
    host.focusHandler!(true);
    expect(lifecycle.checkExternalChange).toHaveBeenCalledTimes(1);
  });
});

describe('close requests', () => {
  beforeEach(async () => {
    await startPage();
  });

  it('let a clean document close at once', async () => {
    expect(await requestClose()).toBe(false);
    expect(mocked.guardUnsaved).not.toHaveBeenCalled();
  });

  it('catch up with an unreported edit before deciding', async () => {
    mocked.catchUp.mockImplementationOnce(() => setDirty(true));
    expect(await requestClose()).toBe(true);
    expect(mocked.guardUnsaved).toHaveBeenCalledTimes(1);
  });

  it('decide only once the keys typed before them have reached the editor', async () => {
    let arrive!: () => void;
    drain.gate = new Promise<void>((resolve) => (arrive = resolve));
    try {
      const held = requestClose();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(mocked.catchUp).not.toHaveBeenCalled();
      // The late keys make the document dirty before the decision.
      setDirty(true);
      arrive();
      expect(await held).toBe(true);
      expect(mocked.guardUnsaved).toHaveBeenCalledTimes(1);
    } finally {
      drain.gate = null;
    }
  });

  it('hold a second request while the first is being decided, and ask once', async () => {
    setDirty(true);
    let answer!: (allowed: boolean) => void;
    mocked.guardUnsaved.mockReturnValueOnce(new Promise<boolean>((resolve) => (answer = resolve)));
    const first = requestClose();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(await requestClose()).toBe(true);
    answer(true);
    expect(await first).toBe(true);
    expect(mocked.guardUnsaved).toHaveBeenCalledTimes(1);
    expect(mocked.destroy).toHaveBeenCalledTimes(1);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])('hold a dirty document back; the guard answering %s destroys %i times', async (allowed, destroyed) => {
    setDirty(true);
    mocked.guardUnsaved.mockResolvedValueOnce(allowed);
    expect(await requestClose()).toBe(true);
    expect(mocked.destroy).toHaveBeenCalledTimes(destroyed);
  });
});

describe('automation hooks', () => {
  it('are exposed in the automation build only', async () => {
    await startPage();
    expect(window.__quiltpadTest).toBeUndefined();

    host.automation = true;
    await startPage();
    const hooks = window.__quiltpadTest!;
    expect(hooks.ready).toBe(true);
    expect(hooks.markdown()).toBe('# Full\n');
    await expect(hooks.invoke('list_dir', { path: '/' })).resolves.toBe('answer of list_dir');
    expect(bridge.invoke).toHaveBeenLastCalledWith('list_dir', { path: '/' });

    setCurrentPath('/n/a.md');
    const copy = hooks.documentState();
    expect(copy).toEqual({ currentPath: '/n/a.md', dirty: false });
    copy.dirty = true;
    expect(shownState().dirty).toBe(false);
  });

  it('stay away when the host cannot answer the question', async () => {
    host.automation = 'fails';
    await expect(startPage()).resolves.toBeUndefined();
    expect(window.__quiltpadTest).toBeUndefined();
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A fake host with an in-memory disk, and a fake editor whose text and
// baseline the tests set directly.
const fake = vi.hoisted(() => {
  const missing = (path: string) => `Cannot read ${path}: No such file or directory (os error 2)`;
  const host = {
    disk: new Map<string, string>(),
    failSave: new Map<string, string>(),
    failRead: new Map<string, string>(),
    /** The next read of a path listed here waits for its promise before it answers. */
    readGates: new Map<string, Promise<void>>(),
    /** Another program's text, written right after the next save's write. */
    writtenAfterSave: null as string | null,
    calls: [] as string[],
    /** The file's stamp: here its text stands for its size, time and hash. */
    stamp: (content: string) => ({ size: content.length, mtime_ns: '0', hash: content }),
    invoke: async (command: string, args: Record<string, unknown>): Promise<unknown> => {
      const path = String(args.path);
      host.calls.push(`${command} ${path}`);
      if (command === 'read_file_meta') {
        const gate = host.readGates.get(path);
        host.readGates.delete(path);
        await gate;
        const failure = host.failRead.get(path);
        if (failure) throw failure;
        const content = host.disk.get(path);
        if (content === undefined) throw missing(path);
        return { content, modified: 1, ...host.stamp(content) };
      }
      if (command === 'stat_path') {
        if (!host.disk.has(path)) throw `Cannot stat ${path}: No such file or directory (os error 2)`;
        return { size: host.disk.get(path)!.length, is_dir: false };
      }
      if (command === 'save_file') {
        const failure = host.failSave.get(path);
        if (failure) throw failure;
        // Refused when the file is not the one the page expects (a missing one is written).
        const expected = args.expected as { hash: string } | null;
        const before = host.disk.get(path);
        if (expected && before !== undefined && before !== expected.hash) {
          return { status: 'changed', stamp: host.stamp(before) };
        }
        const content = String(args.content);
        host.disk.set(path, content);
        if (editor.onWrite) editor.onWrite();
        if (host.writtenAfterSave !== null) host.disk.set(path, host.writtenAfterSave);
        host.writtenAfterSave = null;
        const after = host.disk.get(path)!;
        return { status: after === content ? 'saved' : 'changed', stamp: host.stamp(after) };
      }
      if (command.startsWith('journal_')) return null;
      throw `unknown command ${command}`;
    },
  };
  const editor = {
    body: '',
    baseline: '',
    ready: true,
    loads: [] as string[],
    onWrite: null as null | (() => void),
  };
  return { host, editor };
});

vi.mock('../../../page/host/bridge', () => ({
  invoke: vi.fn(fake.host.invoke),
  dialog: { open: vi.fn(), save: vi.fn() },
  shell: { open: vi.fn() },
}));

vi.mock('../../../page/document/editor', () => ({
  DocumentEditor: class {
    // No editor view: the document holds no pictures to write first.
    readonly view = null;
    async load(text: string): Promise<void> {
      fake.editor.loads.push(text);
      fake.editor.body = text;
      fake.editor.baseline = text;
    }
    async ensure(): Promise<void> {}
    async destroy(): Promise<void> {}
    snapshot() {
      return fake.editor.ready ? { body: fake.editor.body, full: `FM\n${fake.editor.body}` } : null;
    }
    refreshBaseline(markdown: string = fake.editor.body): void {
      fake.editor.baseline = markdown;
    }
    differsFromBaseline(): boolean {
      return fake.editor.ready && fake.editor.body !== fake.editor.baseline;
    }
  },
}));

vi.mock('../../../page/ui/prompts', () => ({
  askUnsavedChanges: vi.fn(),
  confirmReload: vi.fn(),
  confirmOpenExternally: vi.fn(async () => true),
  confirmHugeFile: vi.fn(),
}));

vi.mock('../../../page/ui/toast', () => ({ showToast: vi.fn() }));
vi.mock('../../../page/document/picture_store', () => ({ keepPicturesBeside: async () => true }));

/** While `keys` is set, draining the input waits for it: keys typed earlier are still on their way. */
const input = vi.hoisted(() => ({ keys: null as null | Promise<void> }));
vi.mock('../../../page/host/input_drain', () => ({
  drainInput: vi.fn(async () => input.keys ?? undefined),
}));

import * as bridge from '../../../page/host/bridge';
import { fileName } from '../../../page/document/disk_file';
import { HUGE_FILE_BYTES } from '../../../page/workspace/workspace';
import * as prompts from '../../../page/ui/prompts';
import * as toast from '../../../page/ui/toast';

type Workspace = typeof import('../../../page/workspace/workspace');
let ws: Workspace['workspace'];
let stateOf: Workspace['stateOf'];
/** The path and dirty flag the page shows: the active document's. */
const shownState = () => stateOf(ws.active);

/** The document operations as the commands start them, on the workspace's active document. */
const life = {
  openPath: (path: string) => ws.open(path),
  openWithDialog: () => ws.openWithDialog(),
  closeDocument: () => ws.close(),
  guardUnsaved: () => ws.guardUnsaved(),
  enqueueDocumentOperation: <T>(operation: () => Promise<T>) => ws.enqueue(operation),
  openExternally: (path: string) => ws.openExternally(path),
  saveDocument: () => ws.active.save(),
  saveDocumentAs: () => ws.active.saveAs(),
  scheduleAutosave: () => ws.active.scheduleAutosave(),
  cancelAutosave: () => ws.active.cancelAutosave(),
  catchUpDirtyFlag: () => ws.active.catchUpDirtyFlag(),
  checkExternalChange: () => ws.active.checkExternalChange(),
  HUGE_FILE_BYTES,
  fileName,
};

const dialogOpen = vi.mocked(bridge.dialog.open);
const dialogSave = vi.mocked(bridge.dialog.save);
const askUnsaved = vi.mocked(prompts.askUnsavedChanges);
const confirmReload = vi.mocked(prompts.confirmReload);
const showToast = vi.mocked(toast.showToast);
const FILTERS = [{ name: 'Markdown', extensions: ['md', 'markdown'] }];

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/** Lets pending promise callbacks run. */
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Edits the fake editor the way the user would, with the kit's report already in. */
function edit(text: string): void {
  fake.editor.body = text;
  ws.active.setDirty(text !== fake.editor.baseline);
}

/** Edits without the kit's report: it is still inside its 200 ms. */
function editUnreported(text: string): void {
  fake.editor.body = text;
}

async function openFile(path: string, content: string): Promise<void> {
  fake.host.disk.set(path, content);
  await life.openPath(path);
}

beforeEach(async () => {
  vi.resetModules();
  vi.resetAllMocks();
  fake.host.calls = [];
  fake.host.writtenAfterSave = null;
  input.keys = null;
  fake.host.readGates.clear();
  fake.host.disk.clear();
  fake.host.failSave.clear();
  fake.host.failRead.clear();
  Object.assign(fake.editor, { body: '', baseline: '', ready: true, loads: [], onWrite: null });
  ({ workspace: ws, stateOf } = await import('../../../page/workspace/workspace'));
  ws.configure({ root: document.createElement('div') });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('operation queue', () => {
  it('runs operations one at a time in the order queued', async () => {
    const order: string[] = [];
    const gate = deferred();
    const first = life.enqueueDocumentOperation(async () => {
      order.push('first start');
      await gate.promise;
      order.push('first end');
    });
    const second = life.enqueueDocumentOperation(async () => {
      order.push('second');
      return 2;
    });
    await flush();
    expect(order).toEqual(['first start']);
    gate.resolve();
    await first;
    expect(await second).toBe(2);
    expect(order).toEqual(['first start', 'first end', 'second']);
  });

  it('gives a failure to its caller and still runs the next operation', async () => {
    const failing = life.enqueueDocumentOperation(async () => {
      throw 'broken';
    });
    const next = life.enqueueDocumentOperation(async () => 'ran');
    await expect(failing).rejects.toBe('broken');
    await expect(next).resolves.toBe('ran');
  });

  it('asks about a second open only after the first one is answered', async () => {
    await openFile('/n/a.md', 'a');
    edit('a changed');
    const answer = deferred<'discard'>();
    askUnsaved.mockReturnValueOnce(answer.promise);
    fake.host.disk.set('/n/b.md', 'b');
    fake.host.disk.set('/n/c.md', 'c');
    const toB = life.openPath('/n/b.md');
    const toC = life.openPath('/n/c.md');
    await flush();
    expect(askUnsaved).toHaveBeenCalledTimes(1);
    answer.resolve('discard');
    await toB;
    await toC;
    expect(shownState().currentPath).toBe('/n/c.md');
    expect(fake.editor.loads).toEqual(['a', 'b', 'c']);
  });
});

describe('openPath', () => {
  it('loads the file, adopts its path and starts clean', async () => {
    ws.active.setDirty(false);
    await openFile('/n/a.md', '# A\n');
    expect(fake.editor.loads).toEqual(['# A\n']);
    expect(shownState()).toEqual({ currentPath: '/n/a.md', dirty: false });
  });

  it('shows a failed read, rejects, and keeps the previous document', async () => {
    await openFile('/n/a.md', 'a');
    edit('a changed');
    askUnsaved.mockResolvedValueOnce('discard');
    const message = 'Cannot read /n/none.md: No such file or directory (os error 2)';
    await expect(life.openPath('/n/none.md')).rejects.toBe(message);
    expect(showToast).toHaveBeenCalledWith(message);
    expect(shownState()).toEqual({ currentPath: '/n/a.md', dirty: true });
    expect(fake.editor.loads).toEqual(['a']);
  });

  it('reads the open file again after the guard', async () => {
    await openFile('/n/a.md', 'one');
    fake.host.disk.set('/n/a.md', 'two');
    await life.openPath('/n/a.md');
    expect(fake.editor.loads).toEqual(['one', 'two']);
  });

  it('opens through the dialog with its title and filter, after the pick', async () => {
    fake.host.disk.set('/n/a.md', 'a');
    dialogOpen.mockResolvedValueOnce('/n/a.md');
    await life.openWithDialog();
    expect(dialogOpen).toHaveBeenCalledWith({ title: 'Открыть файл', filters: FILTERS, directory: false });
    expect(shownState().currentPath).toBe('/n/a.md');

    dialogOpen.mockResolvedValueOnce(null);
    await life.openWithDialog();
    expect(fake.editor.loads).toEqual(['a']);
  });

  it('completes the dialog open quietly when the open failed (the toast has it)', async () => {
    dialogOpen.mockResolvedValueOnce('/n/none.md');
    await expect(life.openWithDialog()).resolves.toBeUndefined();
    expect(showToast).toHaveBeenCalledTimes(1);
  });
});

describe('guardUnsaved', () => {
  it('lets a clean document go without asking', async () => {
    await expect(life.guardUnsaved()).resolves.toBe(true);
    expect(askUnsaved).not.toHaveBeenCalled();
  });

  it.each([
    ['cancel', false, 'a changed', 'a'],
    ['discard', true, 'a changed', 'a'],
    ['save', true, 'a changed', 'FM\na changed'],
  ] as const)('"%s" yields %s', async (choice, allowed, editorText, onDisk) => {
    await openFile('/n/a.md', 'a');
    edit(editorText);
    askUnsaved.mockResolvedValueOnce(choice);
    await expect(life.guardUnsaved()).resolves.toBe(allowed);
    expect(fake.host.disk.get('/n/a.md')).toBe(onDisk);
  });

  it('"save" for an untitled document asks for a path; cancelling it refuses', async () => {
    edit('new text');
    askUnsaved.mockResolvedValue('save');
    dialogSave.mockResolvedValueOnce(null);
    await expect(life.guardUnsaved()).resolves.toBe(false);
    expect(dialogSave).toHaveBeenCalledWith({
      title: 'Сохранить файл',
      filters: FILTERS,
      defaultPath: 'Untitled.md',
    });
    dialogSave.mockResolvedValueOnce('/n/new.md');
    await expect(life.guardUnsaved()).resolves.toBe(true);
    expect(fake.host.disk.get('/n/new.md')).toBe('FM\nnew text');
  });

  it('"save" that fails refuses and keeps the document dirty', async () => {
    await openFile('/n/a.md', 'a');
    edit('a changed');
    askUnsaved.mockResolvedValueOnce('save');
    fake.host.failSave.set('/n/a.md', 'Cannot save /n/a.md: Permission denied (os error 13)');
    await expect(life.guardUnsaved()).resolves.toBe(false);
    expect(shownState().dirty).toBe(true);
  });

  it('notices an edit the editor has not reported yet', async () => {
    await openFile('/n/a.md', 'a');
    editUnreported('a+');
    askUnsaved.mockResolvedValueOnce('cancel');
    await expect(life.guardUnsaved()).resolves.toBe(false);
    expect(askUnsaved).toHaveBeenCalledTimes(1);
    expect(shownState().dirty).toBe(true);
  });

  it.each([
    ['open', () => life.openPath('/n/b.md')],
    ['close', () => life.closeDocument()],
  ])('an unreported edit stops %s at the question', async (_name, operation) => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/b.md', 'b');
    editUnreported('a+');
    askUnsaved.mockResolvedValueOnce('cancel');
    await operation();
    expect(askUnsaved).toHaveBeenCalledTimes(1);
    expect(shownState().currentPath).toBe('/n/a.md');
    expect(fake.editor.loads).toEqual(['a']);
  });

  it.each([
    ['open', () => life.openPath('/n/b.md')],
    ['close', () => life.closeDocument()],
  ])('lets the keys typed before a %s arrive before it decides', async (_name, operation) => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/b.md', 'b');
    const keys = deferred();
    input.keys = keys.promise;
    askUnsaved.mockResolvedValueOnce('cancel');
    const done = operation();
    await flush();
    expect(askUnsaved).not.toHaveBeenCalled();
    editUnreported('a typed');
    keys.resolve();
    await done;
    expect(askUnsaved).toHaveBeenCalledTimes(1);
    expect(fake.editor.loads).toEqual(['a']);
  });

  it('keeps a vanished file dirty although the text equals the baseline', async () => {
    await openFile('/n/a.md', 'a');
    ws.active.setDirty(true);
    life.catchUpDirtyFlag();
    expect(shownState().dirty).toBe(true);
  });
});

describe('saving', () => {
  it('writes the full Markdown, expecting the file it read, and comes out clean', async () => {
    await openFile('/n/a.md', 'a');
    edit('a changed');
    const listener = vi.fn();
    ws.on('state', (doc) => listener(stateOf(doc)));
    await expect(life.saveDocument()).resolves.toBe(true);
    expect(fake.host.disk.get('/n/a.md')).toBe('FM\na changed');
    expect(fake.host.calls.slice(-1)).toEqual(['save_file /n/a.md']);
    expect(vi.mocked(bridge.invoke)).toHaveBeenLastCalledWith('save_file', {
      path: '/n/a.md',
      content: 'FM\na changed',
      expected: { size: 1, mtimeNs: '0', hash: 'a' },
    });
    // The next save expects what this one wrote.
    edit('a again');
    await expect(life.saveDocument()).resolves.toBe(true);
    expect(vi.mocked(bridge.invoke).mock.lastCall?.[1]).toMatchObject({
      expected: { hash: 'FM\na changed' },
    });
    expect(shownState()).toEqual({ currentPath: '/n/a.md', dirty: false });
    expect(listener).toHaveBeenCalled();
    expect(dialogSave).not.toHaveBeenCalled();
  });

  it('keeps the document dirty and the file intact when the write fails', async () => {
    await openFile('/n/a.md', 'a');
    edit('a changed');
    const message = 'Cannot save /n/a.md: No space left on device (os error 28)';
    fake.host.failSave.set('/n/a.md', message);
    await expect(life.saveDocument()).resolves.toBe(false);
    expect(showToast).toHaveBeenCalledWith(message);
    expect(shownState().dirty).toBe(true);
    expect(fake.host.disk.get('/n/a.md')).toBe('a');
  });

  it('takes another text that the read-back found for an outside change, never for its own', async () => {
    await openFile('/n/a.md', 'a');
    edit('a changed');
    fake.host.writtenAfterSave = 'written elsewhere';
    confirmReload.mockResolvedValueOnce(false);
    await expect(life.saveDocument()).resolves.toBe(false);
    await flush();
    expect(confirmReload).toHaveBeenCalledWith('a.md');
    expect(shownState().dirty).toBe(true);
    expect(fake.editor.baseline).toBe('a');
    // Kept: the user's text is unsaved against the other one, and the next save writes it.
    await expect(life.saveDocument()).resolves.toBe(true);
    expect(fake.host.disk.get('/n/a.md')).toBe('FM\na changed');
  });

  it('keeps text typed while the write was under way unsaved', async () => {
    await openFile('/n/a.md', 'a');
    edit('a1');
    fake.editor.onWrite = () => editUnreported('a12');
    await expect(life.saveDocument()).resolves.toBe(true);
    expect(fake.host.disk.get('/n/a.md')).toBe('FM\na1');
    expect(shownState().dirty).toBe(true);
  });

  it('writes nothing while the editor is being replaced', async () => {
    await openFile('/n/a.md', 'a');
    fake.editor.ready = false;
    await expect(life.saveDocument()).resolves.toBe(false);
    expect(fake.host.disk.get('/n/a.md')).toBe('a');
  });

  it('save as offers the current path and adopts the chosen one', async () => {
    await openFile('/n/a.md', 'a');
    dialogSave.mockResolvedValueOnce('/m/b.md');
    await expect(life.saveDocumentAs()).resolves.toBe(true);
    expect(dialogSave).toHaveBeenCalledWith({
      title: 'Сохранить файл',
      filters: FILTERS,
      defaultPath: '/n/a.md',
    });
    expect(shownState().currentPath).toBe('/m/b.md');
    expect(fake.host.disk.get('/n/a.md')).toBe('a');

    dialogSave.mockResolvedValueOnce(null);
    await expect(life.saveDocumentAs()).resolves.toBe(false);
    expect(shownState().currentPath).toBe('/m/b.md');
  });

  it('save as of an untitled document offers "Untitled.md"', async () => {
    dialogSave.mockResolvedValueOnce(null);
    await life.saveDocumentAs();
    expect(dialogSave).toHaveBeenCalledWith({
      title: 'Сохранить файл',
      filters: FILTERS,
      defaultPath: 'Untitled.md',
    });
  });

  it('save as adds ".md" to a bare name, and asks again when that name is taken', async () => {
    await openFile('/n/a.md', 'a');
    edit('a1');
    dialogSave.mockResolvedValueOnce('/n/notes');
    await expect(life.saveDocumentAs()).resolves.toBe(true);
    expect(fake.host.disk.get('/n/notes.md')).toBe('FM\na1');
    expect(fake.host.disk.has('/n/notes')).toBe(false);

    edit('a2');
    dialogSave.mockResolvedValueOnce('/n/a').mockResolvedValueOnce(null);
    await expect(life.saveDocumentAs()).resolves.toBe(false);
    expect(dialogSave.mock.calls.slice(1).map(([options]) => options?.defaultPath)).toEqual([
      '/n/notes.md',
      '/n/a.md',
    ]);
    expect(fake.host.disk.get('/n/a.md')).toBe('a');
  });
});

describe('closeDocument', () => {
  it('leaves an empty untitled document', async () => {
    await openFile('/n/a.md', 'a');
    await expect(life.closeDocument()).resolves.toBe(true);
    expect(fake.editor.loads).toEqual(['a', '']);
    expect(shownState()).toEqual({ currentPath: null, dirty: false });
  });

  it('keeps the document when the user cancels', async () => {
    await openFile('/n/a.md', 'a');
    edit('a changed');
    askUnsaved.mockResolvedValueOnce('cancel');
    await expect(life.closeDocument()).resolves.toBe(false);
    expect(shownState()).toEqual({ currentPath: '/n/a.md', dirty: true });
  });
});

describe('autosave', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('writes 2000 ms after the last report, and every report restarts the wait', async () => {
    await openFile('/n/a.md', 'a');
    edit('a1');
    life.scheduleAutosave();
    await vi.advanceTimersByTimeAsync(1500);
    edit('a12');
    life.scheduleAutosave();
    await vi.advanceTimersByTimeAsync(1999);
    expect(fake.host.disk.get('/n/a.md')).toBe('a');
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.host.disk.get('/n/a.md')).toBe('FM\na12');
    expect(shownState().dirty).toBe(false);
  });

  it('never runs for an untitled document', async () => {
    edit('text');
    life.scheduleAutosave();
    await vi.advanceTimersByTimeAsync(5000);
    expect(fake.host.calls).toEqual([]);
  });

  it('is cancelled by a report of no difference, an open and a close', async () => {
    await openFile('/n/a.md', 'a');
    for (const cancel of [
      () => life.cancelAutosave(),
      () => void life.openPath('/n/a.md'),
      () => void life.closeDocument(),
    ]) {
      fake.host.calls = [];
      edit('a1');
      life.scheduleAutosave();
      // A cancelled prompt starts the wait again; the document goes away here.
      askUnsaved.mockResolvedValueOnce('discard');
      cancel();
      await vi.advanceTimersByTimeAsync(3000);
      expect(fake.host.calls.filter((c) => c.startsWith('save_file'))).toEqual([]);
    }
  });

  it('writes nothing under the unsaved-changes prompt; the answer decides afterwards', async () => {
    const cases = [
      // The prompt of a close (no cancel before it) and of an open (cancel first).
      { ask: () => life.guardUnsaved(), answer: 'discard' as const, written: false },
      { ask: () => life.guardUnsaved(), answer: 'cancel' as const, written: true },
      { ask: () => life.openPath('/n/b.md'), answer: 'discard' as const, written: false },
      { ask: () => life.openPath('/n/b.md'), answer: 'cancel' as const, written: true },
    ];
    fake.host.disk.set('/n/b.md', 'b');
    for (const { ask, answer, written } of cases) {
      await openFile('/n/a.md', 'a');
      edit('a1');
      life.scheduleAutosave();
      await vi.advanceTimersByTimeAsync(1500);
      const choice = deferred<'save' | 'discard' | 'cancel'>();
      askUnsaved.mockReturnValueOnce(choice.promise);
      const asked = ask();
      await vi.advanceTimersByTimeAsync(0);
      // The editor's late report of the same edit arrives under the prompt.
      life.scheduleAutosave();
      await vi.advanceTimersByTimeAsync(5000);
      expect(fake.host.disk.get('/n/a.md')).toBe('a');
      choice.resolve(answer);
      await asked;
      await vi.advanceTimersByTimeAsync(2000);
      expect([answer, fake.host.disk.get('/n/a.md')]).toEqual([answer, written ? 'FM\na1' : 'a']);
    }
  });

  it('an autosave under way when a prompt opens does not write', async () => {
    await openFile('/n/a.md', 'a');
    edit('a1');
    life.scheduleAutosave();
    const gate = deferred();
    input.keys = gate.promise;
    await vi.advanceTimersByTimeAsync(2000);
    const choice = deferred<'save' | 'discard' | 'cancel'>();
    askUnsaved.mockReturnValueOnce(choice.promise);
    input.keys = null;
    const asked = life.guardUnsaved();
    gate.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.host.disk.get('/n/a.md')).toBe('a');
    choice.resolve('discard');
    await expect(asked).resolves.toBe(true);
    expect(fake.host.disk.get('/n/a.md')).toBe('a');
  });

  it('does not overwrite a file another program changed', async () => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/a.md', 'written elsewhere');
    edit('a1');
    life.scheduleAutosave();
    await vi.advanceTimersByTimeAsync(2000);
    expect(fake.host.disk.get('/n/a.md')).toBe('written elsewhere');
    expect(shownState().dirty).toBe(true);
    expect(showToast).not.toHaveBeenCalled();
  });

  it('writes a file that was deleted again', async () => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.delete('/n/a.md');
    edit('a1');
    life.scheduleAutosave();
    await vi.advanceTimersByTimeAsync(2000);
    expect(fake.host.disk.get('/n/a.md')).toBe('FM\na1');
  });

  it('writes nothing over a file replaced by one that cannot be read', async () => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/a.md', 'not UTF-8');
    fake.host.failRead.set('/n/a.md', 'Cannot read /n/a.md: stream did not contain valid UTF-8');
    edit('a1');
    life.scheduleAutosave();
    await vi.advanceTimersByTimeAsync(2000);
    expect(fake.host.disk.get('/n/a.md')).toBe('not UTF-8');
    expect(shownState().dirty).toBe(true);
  });

  it('a save the user asks for does not write over an outside change either, until the user keeps the text', async () => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/a.md', 'written elsewhere');
    edit('a1');
    confirmReload.mockResolvedValueOnce(false);
    await expect(life.saveDocument()).resolves.toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.host.disk.get('/n/a.md')).toBe('written elsewhere');
    expect(confirmReload).toHaveBeenCalledTimes(1);
    await expect(life.saveDocument()).resolves.toBe(true);
    expect(fake.host.disk.get('/n/a.md')).toBe('FM\na1');
  });

  it('shows each cause of a failing autosave once; the document stays dirty', async () => {
    await openFile('/n/a.md', 'a');
    const folder = 'Cannot save /n/a.md: Is a directory (os error 21)';
    const full = 'Cannot save /n/a.md: No space left on device (os error 28)';
    for (const failure of [folder, folder, full, full, folder]) {
      fake.host.failSave.set('/n/a.md', failure);
      edit(`a ${Math.random()}`);
      life.scheduleAutosave();
      await vi.advanceTimersByTimeAsync(2000);
    }
    expect(showToast.mock.calls.map(([message]) => message)).toEqual([folder, full, folder]);
    expect(shownState().dirty).toBe(true);
    expect(fake.host.disk.get('/n/a.md')).toBe('a');
  });
});

describe('checkExternalChange', () => {
  it('does nothing without a file', async () => {
    await life.checkExternalChange();
    expect(fake.host.calls).toEqual([]);
  });

  it('leaves an unchanged file alone', async () => {
    await openFile('/n/a.md', 'a');
    await life.checkExternalChange();
    expect(fake.editor.loads).toEqual(['a']);
  });

  it('reloads a clean document without asking', async () => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/a.md', 'b');
    await life.checkExternalChange();
    expect(confirmReload).not.toHaveBeenCalled();
    expect(fake.editor.loads).toEqual(['a', 'b']);
    expect(shownState()).toEqual({ currentPath: '/n/a.md', dirty: false });
    await life.checkExternalChange();
    expect(fake.editor.loads).toEqual(['a', 'b']);
  });

  it('asks with the file name for a dirty document; kept, the text is saved over it and a second change asks again', async () => {
    await openFile('/n/notes/a.md', 'a');
    edit('a changed');
    fake.host.disk.set('/n/notes/a.md', 'b');
    confirmReload.mockResolvedValueOnce(false);
    await life.checkExternalChange();
    expect(confirmReload).toHaveBeenCalledWith('a.md');
    expect(fake.editor.body).toBe('a changed');
    expect(shownState().dirty).toBe(true);
    // The kept text is unsaved against "b": no question while the file stays so, and a save writes it.
    await life.checkExternalChange();
    expect(confirmReload).toHaveBeenCalledTimes(1);
    await expect(life.saveDocument()).resolves.toBe(true);
    expect(fake.host.disk.get('/n/notes/a.md')).toBe('FM\na changed');

    edit('a changed again');
    fake.host.disk.set('/n/notes/a.md', 'c');
    confirmReload.mockResolvedValueOnce(true);
    await life.checkExternalChange();
    expect(confirmReload).toHaveBeenCalledTimes(2);
    expect(fake.editor.body).toBe('c');
    expect(shownState().dirty).toBe(false);
  });

  it('asks for an edit the editor has not reported yet instead of reloading over it', async () => {
    await openFile('/n/a.md', 'a');
    editUnreported('a+');
    fake.host.disk.set('/n/a.md', 'b');
    confirmReload.mockResolvedValueOnce(false);
    await life.checkExternalChange();
    expect(confirmReload).toHaveBeenCalledTimes(1);
    expect(fake.editor.body).toBe('a+');
  });

  it('asks instead of reloading when keys typed before the check arrive during it', async () => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/a.md', 'b');
    const keys = deferred();
    input.keys = keys.promise;
    confirmReload.mockResolvedValueOnce(false);
    const done = life.checkExternalChange();
    await flush();
    editUnreported('a typed');
    keys.resolve();
    await done;
    expect(confirmReload).toHaveBeenCalledTimes(1);
    expect(fake.editor.body).toBe('a typed');
  });

  it('reports a file that cannot be read as deleted and marks the document dirty', async () => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.delete('/n/a.md');
    await life.checkExternalChange();
    expect(showToast).toHaveBeenCalledWith('Файл удалён на диске');
    expect(shownState().dirty).toBe(true);
  });

  it('cancels a pending autosave when it reloads', async () => {
    vi.useFakeTimers();
    await openFile('/n/a.md', 'a');
    edit('a1');
    life.scheduleAutosave();
    fake.host.disk.set('/n/a.md', 'b');
    confirmReload.mockResolvedValueOnce(true);
    await life.checkExternalChange();
    await vi.advanceTimersByTimeAsync(3000);
    expect(fake.host.disk.get('/n/a.md')).toBe('b');
  });

  it('drops its result when another document was opened while it read', async () => {
    await openFile('/n/old.md', 'old');
    fake.host.disk.set('/n/old.md', 'old, changed');
    const gate = deferred();
    fake.host.readGates.set('/n/old.md', gate.promise);
    const check = life.checkExternalChange();
    await flush();
    fake.host.disk.set('/n/new.md', 'new');
    const open = life.openPath('/n/new.md');
    await flush();
    gate.resolve();
    await Promise.all([check, open]);
    expect(fake.editor.body).toBe('new');
    expect(shownState()).toEqual({ currentPath: '/n/new.md', dirty: false });
    expect(showToast).not.toHaveBeenCalled();
  });

  it('drops a failed read when another document was opened meanwhile', async () => {
    await openFile('/n/old.md', 'old');
    fake.host.disk.delete('/n/old.md');
    const gate = deferred();
    fake.host.readGates.set('/n/old.md', gate.promise);
    const check = life.checkExternalChange();
    await flush();
    fake.host.disk.set('/n/new.md', 'new');
    const open = life.openPath('/n/new.md');
    await flush();
    gate.resolve();
    await Promise.all([check, open]);
    expect(showToast).not.toHaveBeenCalled();
    expect(shownState()).toEqual({ currentPath: '/n/new.md', dirty: false });
  });

  it('drops its result when a save met the change meanwhile and asked about it', async () => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/a.md', 'outside');
    const gate = deferred();
    fake.host.readGates.set('/n/a.md', gate.promise);
    const check = life.checkExternalChange();
    await flush();
    edit('mine');
    confirmReload.mockResolvedValueOnce(false);
    await life.saveDocument();
    await flush();
    gate.resolve();
    await check;
    expect(confirmReload).toHaveBeenCalledTimes(1);
    expect(fake.editor.body).toBe('mine');
    expect(fake.editor.loads).toEqual(['a']);
  });

  it('drops a confirmed reload when another document was opened while it asked', async () => {
    await openFile('/n/old.md', 'old');
    edit('old edited');
    fake.host.disk.set('/n/old.md', 'old, changed');
    fake.host.disk.set('/n/new.md', 'new');
    const reloadAnswer = deferred<boolean>();
    confirmReload.mockReturnValueOnce(reloadAnswer.promise);
    const check = life.checkExternalChange();
    await flush();
    askUnsaved.mockResolvedValueOnce('discard');
    await life.openPath('/n/new.md');
    reloadAnswer.resolve(true);
    await check;
    expect(fake.editor.body).toBe('new');
    expect(fake.editor.loads).toEqual(['old', 'new']);
  });
});

describe('openExternally', () => {
  it('asks the first time per file type; declined, nothing is opened', async () => {
    const shellOpen = vi.mocked(bridge.shell.open);
    const ask = vi.mocked(prompts.confirmOpenExternally);
    ask.mockResolvedValueOnce(false);
    await life.openExternally('/n/report.PDF');
    expect(shellOpen).not.toHaveBeenCalled();
    ask.mockResolvedValueOnce(true);
    await life.openExternally('/n/report.pdf');
    await life.openExternally('/n/other.Pdf');
    expect(ask.mock.calls).toEqual([['report.PDF'], ['report.pdf']]);
    expect(shellOpen.mock.calls).toEqual([['/n/report.pdf'], ['/n/other.Pdf']]);
    // Files without a type are a type of their own.
    await life.openExternally('/n/README');
    expect(ask).toHaveBeenCalledTimes(3);
  });

  it('hands the path to the desktop and passes its refusal on', async () => {
    const shellOpen = vi.mocked(bridge.shell.open);
    shellOpen.mockResolvedValueOnce(undefined);
    await life.openExternally('/n/picture.png');
    expect(shellOpen).toHaveBeenCalledWith('/n/picture.png');
    shellOpen.mockRejectedValueOnce('No application for /n/x.bin');
    await expect(life.openExternally('/n/x.bin')).rejects.toBe('No application for /n/x.bin');
  });
});

describe('a huge file', () => {
  const stat = (size: number) => {
    const base = vi.mocked(bridge.invoke).getMockImplementation()!;
    vi.mocked(bridge.invoke).mockImplementation(async (command, args) =>
      command === 'stat_path' ? { size, is_dir: false } : base(command, args as Record<string, unknown>),
    );
  };

  it.each([
    ['declined, is not read and the document stays', false, ['a']],
    ['agreed to, is opened', true, ['a', 'huge']],
  ])('%s', async (_what, agreed, loads) => {
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/huge.md', 'huge');
    stat(life.HUGE_FILE_BYTES + 1);
    vi.mocked(prompts.confirmHugeFile).mockResolvedValueOnce(agreed);
    await life.openPath('/n/huge.md');
    expect(prompts.confirmHugeFile).toHaveBeenCalledWith('huge.md', life.HUGE_FILE_BYTES + 1);
    expect(fake.editor.loads).toEqual(loads);
  });

  it('can be abandoned with Escape while it is read; the document stays', async () => {
    const layers = await import('../../../page/ui/layers');
    await openFile('/n/a.md', 'a');
    fake.host.disk.set('/n/big.md', 'big');
    stat(5 * 1024 * 1024);
    const gate = deferred();
    fake.host.readGates.set('/n/big.md', gate.promise);
    const open = life.openPath('/n/big.md');
    await flush();
    expect(layers.closeTopLayer()).toBe(true);
    await open;
    gate.resolve();
    await flush();
    expect(fake.editor.loads).toEqual(['a']);
    expect(shownState().currentPath).toBe('/n/a.md');
  });
});

describe('fileName', () => {
  it.each([
    ['/home/u/notes/a.md', 'a.md'],
    ['C:\\notes\\b.md', 'b.md'],
    ['relative.md', 'relative.md'],
    ['/home/u/folder/', '/home/u/folder/'],
  ])('%s gives %s', (path, name) => {
    expect(life.fileName(path)).toBe(name);
  });
});

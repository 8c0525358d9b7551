import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import {
  chooseMenuItem,
  folders,
  rightClick,
  rowOf,
  settle,
  shownRows,
  sidebarMarkup,
  toastText,
} from './sidebar_fixture';

const host = vi.hoisted(() => ({
  /** Answers of the file commands by name; a string starting with "!" is a failure. */
  answers: {} as Record<string, unknown>,
  invoke: vi.fn(),
  dialogOpen: vi.fn(),
  promptText: vi.fn(),
  confirmDelete: vi.fn(),
  cancelAutosave: vi.fn(),
}));

vi.mock('../../../page/host/bridge', () => ({
  invoke: host.invoke,
  dialog: { open: host.dialogOpen },
}));

vi.mock('../../../page/ui/prompts', () => ({
  promptText: host.promptText,
  confirmDelete: host.confirmDelete,
}));

let sidebar: typeof import('../../../page/workspace/sidebar');
let ws: typeof import('../../../page/workspace/workspace').workspace;
/** The path and dirty flag the page shows: the active document's. */
const shownState = () => ({ currentPath: ws.active.path, dirty: ws.active.dirty });
let actions: typeof import('../../../page/workspace/sidebar_actions');
let hideContextMenu: () => void;
let open: Mock<(path: string) => Promise<void>>;

const NOTES = ['projects/', 'projects/plan.md', 'inbox.md'];

function fileCommands(): [string, Record<string, unknown>][] {
  return (host.invoke.mock.calls as [string, Record<string, unknown>][]).filter(
    ([cmd]) => cmd !== 'list_dir' && cmd !== 'list_dir_filtered',
  );
}

const listings = () => host.invoke.mock.calls.filter(([cmd]) => cmd === 'list_dir').length;

async function fromMenu(path: string, label: string): Promise<void> {
  rightClick(rowOf(path));
  chooseMenuItem(label);
  await settle();
}

beforeEach(async () => {
  vi.resetModules();
  sidebarMarkup();
  localStorage.clear();
  sidebar = await import('../../../page/workspace/sidebar');
  ws = (await import('../../../page/workspace/workspace')).workspace;
  ws.configure({ root: document.createElement('div') });
  actions = await import('../../../page/workspace/sidebar_actions');
  ({ hideContextMenu } = await import('../../../page/ui/context_menu'));
  vi.resetAllMocks();
  vi.spyOn(ws.active, 'cancelAutosave').mockImplementation(host.cancelAutosave);
  const listing = folders('/n', NOTES);
  host.answers = {};
  host.invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
    if (cmd === 'list_dir') return listing.get(args.path as string) ?? [];
    const answer = host.answers[cmd] ?? null;
    if (typeof answer === 'string' && answer.startsWith('!')) throw answer.slice(1);
    return answer;
  });
  host.promptText.mockResolvedValue(null);
  host.confirmDelete.mockResolvedValue(false);
  host.dialogOpen.mockResolvedValue(null);
  open = vi.fn(async () => undefined);
  sidebar.initSidebar(open);
  await sidebar.setSidebarRoot('/n');
});

afterEach(() => hideContextMenu());

describe('new files and folders', () => {
  it.each([
    ['plan', 'plan.md'],
    ['plan.md', 'plan.md'],
    ['plan.MD', 'plan.MD.md'],
    ['plan.markdown', 'plan.markdown.md'],
  ])('the answer %s creates %s', (answer, name) => {
    expect(actions.newFileName(answer)).toBe(name);
  });

  it('creates the note, rebuilds the tree, then opens it', async () => {
    host.promptText.mockResolvedValueOnce('plan');
    const order: string[] = [];
    host.invoke.mockImplementationOnce(async (cmd: string) => void order.push(cmd));
    open.mockImplementationOnce(async () => void order.push(`open after ${listings()} listings`));
    await fromMenu('/n/projects', 'Новый файл');
    expect(fileCommands()).toEqual([['create_file', { parentDir: '/n/projects', name: 'plan.md' }]]);
    expect(order).toEqual(['create_file', 'open after 2 listings']);
    expect(open).toHaveBeenCalledWith('/n/projects/plan.md');
  });

  it('creates a folder in the folder asked for', async () => {
    host.promptText.mockResolvedValueOnce('drafts');
    await fromMenu('/n/projects', 'Новая папка');
    expect(host.promptText).toHaveBeenCalledWith('Имя папки:', 'folder');
    expect(fileCommands()).toEqual([['create_folder', { parentDir: '/n/projects', name: 'drafts' }]]);
    expect(listings()).toBe(2);
  });

  it.each([
    ['Новый файл', 'create_file', 'Cannot create file /n/projects/a.md: Permission denied (os error 13)'],
    ['Новая папка', 'create_folder', 'Name cannot contain path separators'],
  ])('%s: a failure is shown, and nothing is rebuilt or opened', async (label, cmd, message) => {
    host.promptText.mockResolvedValueOnce('a');
    host.answers[cmd] = `!${message}`;
    await fromMenu('/n/projects', label);
    expect(toastText()).toBe(message);
    expect(listings()).toBe(1);
    expect(open).not.toHaveBeenCalled();
  });
});

describe('rename, move and delete', () => {
  it('rename sends the new name and rebuilds the tree', async () => {
    host.promptText.mockResolvedValueOnce('ideas.md');
    await fromMenu('/n/inbox.md', 'Переименовать…');
    // The name is offered with "inbox" selected, so typing keeps the extension.
    expect(host.promptText).toHaveBeenCalledWith('Rename "inbox.md" to:', 'inbox.md', 5);
    expect(fileCommands()).toEqual([['rename_path', { from: '/n/inbox.md', newName: 'ideas.md' }]]);
    expect(listings()).toBe(2);
    expect(shownRows()).toEqual(['▸ projects', 'inbox.md']);
  });

  it('move asks for a folder without a title and sends it', async () => {
    host.dialogOpen.mockResolvedValueOnce('/archive');
    await fromMenu('/n/projects', 'Переместить…');
    expect(host.dialogOpen).toHaveBeenCalledWith({ directory: true });
    expect(fileCommands()).toEqual([['move_to_dir', { from: '/n/projects', destDir: '/archive' }]]);
    expect(listings()).toBe(2);
  });

  it('delete asks with the name and sends the path to the trash', async () => {
    host.confirmDelete.mockResolvedValueOnce(true);
    await fromMenu('/n/projects', 'Удалить');
    expect(host.confirmDelete).toHaveBeenCalledWith('projects');
    expect(fileCommands()).toEqual([['delete_path', { path: '/n/projects' }]]);
    expect(listings()).toBe(2);
  });

  it.each([
    ['renaming to the same name', 'Переименовать…', () => host.promptText.mockResolvedValueOnce('inbox.md')],
    ['a cancelled rename', 'Переименовать…', () => undefined],
    ['a cancelled move', 'Переместить…', () => undefined],
    ['a declined delete', 'Удалить', () => undefined],
  ])('%s calls no host command', async (_case, label, arrange) => {
    arrange();
    await fromMenu('/n/inbox.md', label);
    expect(fileCommands()).toEqual([]);
    expect(listings()).toBe(1);
  });

  it.each([
    ['Переименовать…', 'rename_path', '/n/ideas.md already exists'],
    ['Переместить…', 'move_to_dir', 'Cannot move /n/inbox.md: Invalid cross-device link (os error 18)'],
    ['Удалить', 'delete_path', 'Cannot delete /n/inbox.md: no trash here'],
  ])('%s: a failure is shown and the tree stays', async (label, cmd, message) => {
    host.promptText.mockResolvedValueOnce('ideas.md');
    host.dialogOpen.mockResolvedValueOnce('/archive');
    host.confirmDelete.mockResolvedValueOnce(true);
    host.answers[cmd] = `!${message}`;
    ws.active.setPath('/n/inbox.md');
    await fromMenu('/n/inbox.md', label);
    expect(toastText()).toBe(message);
    expect(listings()).toBe(1);
    expect(shownState()).toEqual({ currentPath: '/n/inbox.md', dirty: false });
  });

  it('shows a failing folder dialog in the toast', async () => {
    host.dialogOpen.mockRejectedValueOnce('no dialog');
    await fromMenu('/n/inbox.md', 'Переместить…');
    expect(toastText()).toBe('no dialog');
    expect(fileCommands()).toEqual([]);
  });
});

describe('the open document follows its file', () => {
  async function rename(path: string, answer: string): Promise<void> {
    host.promptText.mockResolvedValueOnce(answer);
    await fromMenu(path, 'Переименовать…');
  }

  it.each([
    ['the document renamed', '/n/inbox.md', '/n/inbox.md', 'ideas.md', '/n/ideas.md'],
    ['its folder renamed', '/n/projects/plan.md', '/n/projects', 'work', '/n/work/plan.md'],
    ['another file renamed', '/n/projects/plan.md', '/n/inbox.md', 'x.md', '/n/projects/plan.md'],
    ['a folder with a longer name', '/n/projects-old/a.md', '/n/projects', 'p', '/n/projects-old/a.md'],
  ])('%s', async (_case, open, renamed, answer, after) => {
    ws.active.setPath(open);
    await rename(renamed, answer);
    expect(shownState()).toEqual({ currentPath: after, dirty: false });
  });

  it.each([
    ['a Markdown file, without an extension', '/n/inbox.md', 'ideas', 'ideas.md', 5],
    ['a Markdown file, with another extension', '/n/inbox.md', 'ideas.txt', 'ideas.txt', 5],
    ['a folder, without an extension', '/n/projects', 'work', 'work', 8],
  ])('renaming %s sends the name it gets', async (_case, path, answer, sent, selected) => {
    await rename(path, answer);
    expect(host.promptText.mock.calls[0][2]).toBe(selected);
    expect(fileCommands()).toEqual([['rename_path', { from: path, newName: sent }]]);
  });

  it('the recent list follows a rename and a move and forgets what went to the trash', async () => {
    const recent = () => JSON.parse(localStorage.getItem('quiltpad.recentFiles') ?? '[]');
    for (const path of ['/n/projects/plan.md', '/n/inbox.md', '/elsewhere/x.md']) ws.active.setPath(path);
    await rename('/n/projects', 'work');
    expect(recent()).toEqual(['/elsewhere/x.md', '/n/inbox.md', '/n/work/plan.md']);
    host.dialogOpen.mockResolvedValueOnce('/archive');
    await fromMenu('/n/inbox.md', 'Переместить…');
    expect(recent()).toEqual(['/elsewhere/x.md', '/archive/inbox.md', '/n/work/plan.md']);
    host.confirmDelete.mockResolvedValueOnce(true);
    await fromMenu('/n/projects', 'Удалить');
    expect(recent()).toEqual(['/elsewhere/x.md', '/archive/inbox.md', '/n/work/plan.md']);
    // The listing still has the old name; the item trashed under the new one goes.
    host.confirmDelete.mockResolvedValueOnce(true);
    ws.active.setPath('/elsewhere/x.md');
    await actions.deleteEntry({ name: 'work', path: '/n/work', is_dir: true } as never, {
      reload: async () => undefined,
      open: async () => undefined,
    });
    expect(recent()).toEqual(['/elsewhere/x.md', '/archive/inbox.md']);
  });

  it('keeps unsaved changes when it follows', async () => {
    ws.active.setPath('/n/projects/plan.md');
    ws.active.setDirty(true);
    await rename('/n/projects', 'work');
    expect(shownState()).toEqual({ currentPath: '/n/work/plan.md', dirty: true });
  });

  it('follows a move into the chosen folder', async () => {
    ws.active.setPath('/n/projects/plan.md');
    host.dialogOpen.mockResolvedValueOnce('/archive/');
    await fromMenu('/n/projects', 'Переместить…');
    expect(shownState().currentPath).toBe('/archive/projects/plan.md');
  });

  it.each([
    ['the document', '/n/inbox.md'],
    ['its folder', '/n/projects'],
  ])('stays in the editor without a path and changed when %s is trashed', async (_case, trashed) => {
    ws.active.setPath(trashed === '/n/inbox.md' ? '/n/inbox.md' : '/n/projects/plan.md');
    host.confirmDelete.mockResolvedValueOnce(true);
    await fromMenu(trashed, 'Удалить');
    expect(shownState()).toEqual({ currentPath: null, dirty: true });
    expect(host.cancelAutosave).toHaveBeenCalled();
  });

  it('is left alone when something else is trashed', async () => {
    ws.active.setPath('/n/projects/plan.md');
    host.confirmDelete.mockResolvedValueOnce(true);
    await fromMenu('/n/inbox.md', 'Удалить');
    expect(shownState()).toEqual({ currentPath: '/n/projects/plan.md', dirty: false });
  });
});

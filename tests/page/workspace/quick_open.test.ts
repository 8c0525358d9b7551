import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, entry, settle } from './sidebar_fixture';
import type { Entry } from '../../../page/workspace/sidebar_tree';

Element.prototype.scrollIntoView ??= () => undefined;

const host = vi.hoisted(() => ({
  root: '/n' as string | null,
  invoke: vi.fn(),
  openPath: vi.fn(),
  openExternally: vi.fn(),
}));

vi.mock('../../../page/host/bridge', () => ({ invoke: host.invoke }));
vi.mock('../../../page/workspace/sidebar', () => ({ sidebarRoot: () => host.root }));

type QuickOpen = typeof import('../../../page/workspace/quick_open');
let quickOpen: QuickOpen;
let layers: typeof import('../../../page/ui/layers');
let ws: typeof import('../../../page/workspace/workspace').workspace;

const NOTES: Entry[] = [
  entry('/n/projects', true),
  entry('/n/projects/plan.md'),
  entry('/n/projects/budget.md'),
  entry('/n/inbox.md'),
  entry('/n/photo.png'),
  entry('/n/archive/old-plan.md'),
];

function serve(listing: Entry[] | Promise<Entry[]>): void {
  host.invoke.mockImplementation(async (cmd: string) => (cmd === 'list_dir_filtered' ? listing : null));
}

const field = () => document.querySelector<HTMLInputElement>('.quick-open-input');
/** The rows as "name [folder]", the chosen one starred, matched letters in brackets. */
function rows(): string[] {
  return [...document.querySelectorAll<HTMLElement>('.quick-open-item')].map((item) => {
    const text = (part: Element | null) =>
      [...(part?.childNodes ?? [])]
        .map((node) =>
          node instanceof HTMLElement && node.tagName === 'MARK' ? `[${node.textContent}]` : node.textContent,
        )
        .join('');
    const folder = item.querySelector('.quick-open-folder');
    const star = item.getAttribute('aria-selected') === 'true' ? '*' : '';
    return `${star}${text(item.querySelector('.quick-open-name'))}${folder ? ` (${text(folder)})` : ''}`;
  });
}
const status = () => {
  const line = document.querySelector<HTMLElement>('.quick-open-status');
  return line && !line.hidden ? line.textContent : null;
};

function type(text: string): void {
  const input = field()!;
  input.value = text;
  input.dispatchEvent(new Event('input'));
}

function key(name: string): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  field()!.dispatchEvent(event);
  return event;
}

beforeEach(async () => {
  vi.resetModules();
  document.body.innerHTML = '<div id="toast" hidden></div>';
  localStorage.clear();
  host.root = '/n';
  host.invoke.mockReset();
  host.openPath.mockReset().mockResolvedValue(undefined);
  host.openExternally.mockReset().mockResolvedValue(undefined);
  serve(NOTES);
  quickOpen = await import('../../../page/workspace/quick_open');
  layers = await import('../../../page/ui/layers');
  ws = (await import('../../../page/workspace/workspace')).workspace;
  vi.spyOn(ws, 'open').mockImplementation(host.openPath);
  vi.spyOn(ws, 'openExternally').mockImplementation(host.openExternally);
});

describe('quick open', () => {
  it('lists the folder once on opening and then matches every key in the page', async () => {
    localStorage.setItem('quiltpad.recentFiles', JSON.stringify(['/n/inbox.md']));
    quickOpen.openQuickOpen();
    await settle();
    expect(document.activeElement).toBe(field());
    // Recent first, then the rest by label; folders are not offered.
    expect(rows()).toEqual([
      '*inbox.md',
      'old-plan.md (archive)',
      'photo.png',
      'budget.md (projects)',
      'plan.md (projects)',
    ]);
    type('pln');
    type('plan');
    expect(rows()).toEqual(['*[plan].md (projects)', 'old-[plan].md (archive)']);
    type('arplan');
    expect(rows()).toEqual(['*old-[plan].md ([ar]chive)']);
    type('zzz');
    expect(rows()).toEqual([]);
    expect(status()).toBe('Ничего не найдено');
    expect(host.invoke.mock.calls).toEqual([['list_dir_filtered', { root: '/n', query: '', all: true }]]);
  });

  it('shows the recent files while the listing loads, and the folder joins them when it arrives', async () => {
    const listing = deferred<Entry[]>();
    serve(listing.promise);
    localStorage.setItem(
      'quiltpad.recentFiles',
      JSON.stringify(['/n/projects/plan.md', '/elsewhere/far.md']),
    );
    quickOpen.openQuickOpen();
    type('p');
    expect(rows()).toEqual(['*[p]lan.md (projects)']);
    expect(status()).toBeNull();
    type('');
    expect(rows()).toEqual(['*plan.md (projects)', 'far.md (/elsewhere)']);
    type('zz');
    expect(status()).toBe('Список файлов загружается…');
    type('p');
    listing.resolve(NOTES);
    await settle();
    // The text typed meanwhile is matched against the whole folder.
    expect(rows()).toEqual([
      '*[p]lan.md (projects)',
      '[p]hoto.png',
      'old-[p]lan.md (archive)',
      'budget.md ([p]rojects)',
    ]);
  });

  it('opens the best match of the whole folder for an Enter pressed while the listing loads', async () => {
    const listing = deferred<Entry[]>();
    serve(listing.promise);
    localStorage.setItem('quiltpad.recentFiles', JSON.stringify(['/n/projects/plan.md']));
    quickOpen.openQuickOpen();
    type('oldplan');
    key('Enter');
    expect(host.openPath).not.toHaveBeenCalled();
    expect(quickOpen.quickOpenShown()).toBe(true);
    listing.resolve(NOTES);
    await settle();
    expect(host.openPath.mock.calls).toEqual([['/n/archive/old-plan.md']]);
    expect(quickOpen.quickOpenShown()).toBe(false);
  });

  it('drops an Enter pressed while loading when the switcher is closed before the listing comes', async () => {
    const listing = deferred<Entry[]>();
    serve(listing.promise);
    quickOpen.openQuickOpen();
    type('plan');
    key('Enter');
    layers.closeTopLayer();
    listing.resolve(NOTES);
    await settle();
    expect(host.openPath).not.toHaveBeenCalled();
  });

  it('moves with Up and Down, wrapping, and opens the chosen note with Enter', async () => {
    quickOpen.openQuickOpen();
    await settle();
    type('plan');
    expect(key('ArrowDown').defaultPrevented).toBe(true);
    expect(rows()).toEqual(['[plan].md (projects)', '*old-[plan].md (archive)']);
    key('ArrowDown');
    expect(rows()[0]).toBe('*[plan].md (projects)');
    key('ArrowUp');
    expect(rows()[1]).toBe('*old-[plan].md (archive)');
    key('Enter');
    expect(host.openPath).toHaveBeenCalledWith('/n/archive/old-plan.md');
    expect(field()).toBeNull();
    expect(layers.hasBlockingLayer()).toBe(false);
  });

  it('opens a clicked row, a note in the editor and another file outside', async () => {
    quickOpen.openQuickOpen();
    await settle();
    type('photo');
    document.querySelector<HTMLElement>('.quick-open-item .quick-open-hit')!.click();
    expect(host.openExternally).toHaveBeenCalledWith('/n/photo.png');
    expect(host.openPath).not.toHaveBeenCalled();
    quickOpen.openQuickOpen();
    await settle();
    type('budget');
    document.querySelector<HTMLElement>('.quick-open-item')!.click();
    expect(host.openPath).toHaveBeenCalledWith('/n/projects/budget.md');
  });

  it('is a blocking layer that Escape or a press beside the panel closes without opening anything', async () => {
    quickOpen.openQuickOpen();
    expect(layers.hasBlockingLayer()).toBe(true);
    // Opening again keeps the one switcher.
    quickOpen.openQuickOpen();
    expect(document.querySelectorAll('.quick-open')).toHaveLength(1);
    expect(layers.closeTopLayer()).toBe(true);
    expect(quickOpen.quickOpenShown()).toBe(false);
    expect(layers.hasBlockingLayer()).toBe(false);

    quickOpen.openQuickOpen();
    const overlay = document.querySelector('.quick-open-overlay')!;
    document.querySelector('.quick-open')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(quickOpen.quickOpenShown()).toBe(true);
    overlay.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(quickOpen.quickOpenShown()).toBe(false);
    expect(layers.closeTopLayer()).toBe(false);
    await settle();
    expect(host.openPath).not.toHaveBeenCalled();
  });

  it('gives the open document no place among the recent files', async () => {
    localStorage.setItem('quiltpad.recentFiles', JSON.stringify(['/n/inbox.md', '/n/projects/plan.md']));
    ws.active.setPath('/n/inbox.md');
    quickOpen.openQuickOpen();
    await settle();
    expect(rows()).toEqual([
      '*plan.md (projects)',
      'old-plan.md (archive)',
      'inbox.md',
      'photo.png',
      'budget.md (projects)',
    ]);
  });

  it('offers only the recent files without a folder, and says so when there are none', async () => {
    host.root = null;
    quickOpen.openQuickOpen();
    expect(rows()).toEqual([]);
    expect(status()).toBe('Откройте папку, чтобы искать в ней файлы');
    layers.closeTopLayer();
    localStorage.setItem('quiltpad.recentFiles', JSON.stringify(['/a/one.md']));
    quickOpen.openQuickOpen();
    expect(rows()).toEqual(['*one.md (/a)']);
    expect(host.invoke).not.toHaveBeenCalled();
  });

  it('shows a failed listing in the toast and keeps the recent files', async () => {
    host.invoke.mockRejectedValue('Cannot search /n: not a directory');
    localStorage.setItem('quiltpad.recentFiles', JSON.stringify(['/n/inbox.md']));
    quickOpen.openQuickOpen();
    await settle();
    expect(document.getElementById('toast')!.textContent).toBe('Cannot search /n: not a directory');
    expect(rows()).toEqual(['*inbox.md']);
  });

  it('takes a recent file that fails to open off the recent list', async () => {
    localStorage.setItem('quiltpad.recentFiles', JSON.stringify(['/n/gone.md', '/n/inbox.md']));
    serve([...NOTES, entry('/n/gone.md')]);
    host.openPath.mockRejectedValue('Cannot read /n/gone.md: No such file or directory (os error 2)');
    quickOpen.openQuickOpen();
    await settle();
    key('Enter');
    await settle();
    expect(host.openPath).toHaveBeenCalledWith('/n/gone.md');
    expect(JSON.parse(localStorage.getItem('quiltpad.recentFiles')!)).toEqual(['/n/inbox.md']);
  });

  it('counts the matches beyond the drawn rows', async () => {
    serve(Array.from({ length: 120 }, (_, i) => entry(`/n/note-${i}.md`)));
    quickOpen.openQuickOpen();
    await settle();
    expect(rows()).toHaveLength(quickOpen.QUICK_OPEN_ROWS);
    expect(status()).toBe(`Показаны ${quickOpen.QUICK_OPEN_ROWS} из 120`);
    type('note-119');
    expect(rows()).toEqual(['*[note-119].md']);
    expect(status()).toBeNull();
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';

type Modules = {
  crumbs: typeof import('../../../page/workspace/breadcrumbs');
  workspace: typeof import('../../../page/workspace/workspace').workspace;
};

let m: Modules;
const row = () => document.getElementById('breadcrumbs')!;
const parts = () => [...row().children].map((el) => [el.tagName.toLowerCase(), el.className, el.textContent]);

beforeEach(async () => {
  vi.resetModules();
  document.body.innerHTML = '<div id="breadcrumbs"></div>';
  m = {
    crumbs: await import('../../../page/workspace/breadcrumbs'),
    workspace: (await import('../../../page/workspace/workspace')).workspace,
  };
});

describe('breadcrumbSegments', () => {
  it.each([
    [
      '/home/user/notes/plan.md',
      [
        ['home', '/home'],
        ['user', '/home/user'],
        ['notes', '/home/user/notes'],
        ['plan.md', '/home/user/notes/plan.md'],
      ],
    ],
    ['/a.md', [['a.md', '/a.md']]],
    [
      '//srv//x/',
      [
        ['srv', '/srv'],
        ['x', '/srv/x'],
      ],
    ],
    [
      'notes/today.md',
      [
        ['notes', '/notes'],
        ['today.md', '/notes/today.md'],
      ],
    ],
    [
      'C:\\Users\\me/a.md',
      [
        ['C:', '\\C:'],
        ['Users', '\\C:\\Users'],
        ['me', '\\C:\\Users\\me'],
        ['a.md', '\\C:\\Users\\me\\a.md'],
      ],
    ],
    ['/', []],
  ])('%s', (path, expected) => {
    expect(m.crumbs.breadcrumbSegments(path).map((s) => [s.label, s.path])).toEqual(expected);
  });
});

describe('renderBreadcrumbs', () => {
  it('shows the empty-state text without a path', () => {
    m.crumbs.renderBreadcrumbs(null);
    expect(parts()).toEqual([['span', 'breadcrumb-empty', 'Нет открытого файла']]);
  });

  it('shows folder buttons with separators and the file name last', () => {
    m.crumbs.renderBreadcrumbs('/home/user/notes/plan.md');
    expect(parts()).toEqual([
      ['button', 'breadcrumb-segment', 'home'],
      ['span', 'breadcrumb-sep', '›'],
      ['button', 'breadcrumb-segment', 'user'],
      ['span', 'breadcrumb-sep', '›'],
      ['button', 'breadcrumb-segment', 'notes'],
      ['span', 'breadcrumb-sep', '›'],
      ['span', 'breadcrumb-current', 'plan.md'],
    ]);
    const titles = [...row().querySelectorAll('button')].map((b) => b.title);
    expect(titles).toEqual(['/home', '/home/user', '/home/user/notes']);
  });

  it('a file at the root is a single current segment', () => {
    m.crumbs.renderBreadcrumbs('/a.md');
    expect(parts()).toEqual([['span', 'breadcrumb-current', 'a.md']]);
  });

  it('keeps markup in names as text', () => {
    m.crumbs.renderBreadcrumbs('/<b>x</b>/<img src=x>.md');
    expect(row().querySelector('img, b')).toBeNull();
    expect(row().querySelector('.breadcrumb-current')!.textContent).toBe('<img src=x>.md');
  });
});

describe('initBreadcrumbs', () => {
  it('renders now and after every document-state change', () => {
    m.crumbs.initBreadcrumbs(() => undefined);
    expect(row().textContent).toBe('Нет открытого файла');
    m.workspace.active.setPath('/home/user/b.md');
    expect(row().querySelector('.breadcrumb-current')!.textContent).toBe('b.md');
    m.workspace.active.setPath(null);
    expect(row().textContent).toBe('Нет открытого файла');
  });

  it('a click on a folder roots the sidebar there and leaves the document open', () => {
    const root = vi.fn();
    m.crumbs.initBreadcrumbs(root);
    m.workspace.active.setPath('/home/user/notes/plan.md');
    const notes = [...row().querySelectorAll('button')].find((b) => b.textContent === 'notes')!;
    notes.click();
    expect(root).toHaveBeenCalledExactlyOnceWith('/home/user/notes');
    expect(m.workspace.active.path).toBe('/home/user/notes/plan.md');
    expect(row().querySelector('.breadcrumb-current')!.textContent).toBe('plan.md');
  });
});

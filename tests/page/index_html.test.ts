import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const source = readFileSync(resolve(__dirname, '../../page/index.html'), 'utf8');
const page = new DOMParser().parseFromString(source, 'text/html');

/** The ids the page's modules look elements up by, from their sources. */
function idsLookedUp(): Set<string> {
  const ids = new Set<string>();
  const folder = resolve(__dirname, '../../page');
  for (const file of readdirSync(folder, { recursive: true, encoding: 'utf8' })) {
    if (!file.endsWith('.ts') || file.startsWith('node_modules')) continue;
    const text = readFileSync(resolve(folder, file), 'utf8');
    for (const [, called, selected] of text.matchAll(
      /\b(?:getElementById|element|onClick|fieldText)\(\s*'([a-z][a-z0-9-]*)'|querySelector(?:All)?(?:<\w+>)?\('#([a-z][a-z0-9-]*)'/g,
    )) {
      const id = called ?? selected;
      // A helper that makes elements takes tag names, which are no ids.
      const tagName = !id.includes('-') && !(document.createElement(id) instanceof HTMLUnknownElement);
      if (!tagName) ids.add(id);
    }
  }
  return ids;
}

/** The ids of an element's children, in order. */
const childIds = (id: string): string[] =>
  [...page.getElementById(id)!.children].map((e) => e.id).filter(Boolean);

describe('page document', () => {
  it('has the head the host serves', () => {
    expect(page.documentElement.lang).toBe('ru');
    expect(page.characterSet).toBe('UTF-8');
    expect(page.querySelector('meta[name=viewport]')!.getAttribute('content')).toBe(
      'width=device-width, initial-scale=1.0',
    );
    expect(page.title).toBe('quiltpad');
    expect(page.documentElement.attributes).toHaveLength(1); // no state attribute before start-up
  });

  it('leaves its fields unchecked: the editor turns spell checking on for itself', () => {
    expect(page.body.getAttribute('spellcheck')).toBe('false');
  });

  it("has every element the page's modules look up, once", () => {
    const ids = idsLookedUp();
    expect(ids.size).toBeGreaterThan(30);
    for (const id of ids) expect(page.querySelectorAll(`[id="${id}"]`), id).toHaveLength(1);
  });

  it('stacks its rows from the top and its columns from the left', () => {
    expect(childIds('app')).toEqual([
      'fullscreen-escape',
      'menubar',
      'toolbar',
      'breadcrumbs',
      'main',
      'statusbar',
    ]);
    expect(childIds('main')).toEqual([
      'sidebar',
      'sidebar-resizer',
      'folder-results',
      'editor-column',
      'outline',
    ]);
    // The find panel sits above the editor, in the column that scrolls with it.
    expect(childIds('editor-column')).toEqual(['find-panel', 'editor']);
    // The print view and the toast are outside the chrome that full screen and printing hide.
    expect([...page.body.children].filter((e) => e.tagName !== 'SCRIPT').map((e) => e.id)).toEqual([
      'app',
      'print-view',
      'toast',
    ]);
  });

  it('puts every control inside its panel', () => {
    const panels: [prefix: string, panel: string][] = [
      ['find-', 'find-panel'],
      ['sidebar-', 'sidebar'],
      ['folder-results-', 'folder-results'],
      ['outline-', 'outline'],
      ['btn-', 'toolbar'],
    ];
    for (const element of page.querySelectorAll('[id]')) {
      const owner = panels.find(([prefix]) => element.id.startsWith(prefix));
      if (
        !owner ||
        element.id === owner[1] ||
        element.id === 'sidebar-resizer' ||
        element.id === 'btn-exit-fullscreen'
      )
        continue;
      expect(element.parentElement!.closest(`#${owner[1]}`), element.id).not.toBeNull();
    }
    expect(page.querySelector('#fullscreen-escape > #btn-exit-fullscreen')).not.toBeNull();
    expect(page.querySelector('#toolbar > .export-menu > #btn-export + #export-dropdown')).not.toBeNull();
  });

  it('starts with the panels and notes that show on demand hidden, and the rest shown', () => {
    const hidden = [...page.querySelectorAll('[hidden]')].map((e) => e.id);
    expect(hidden.sort()).toEqual(
      [
        'export-dropdown',
        'find-panel',
        'folder-results',
        'outline-empty',
        'sidebar-filter-clear',
        'sidebar-root',
        'toast',
      ].sort(),
    );
  });

  it.each([
    ['btn-exit-fullscreen', 'Выйти из полного экрана (F11)', null, null],
    ['btn-open-folder', '', 'Открыть папку (Ctrl+Shift+O)', 'Открыть папку'],
    ['btn-open', '', 'Открыть файл (Ctrl+O)', 'Открыть файл'],
    ['btn-save', '', 'Сохранить (Ctrl+S)', 'Сохранить'],
    ['btn-save-as', 'Как…', 'Сохранить как (Ctrl+Shift+S)', null],
    ['btn-export', 'Экспорт ▾', 'Экспорт', null],
    ['btn-width', '▭', 'Ширина текста: колонкой / во всю ширину', null],
    ['btn-theme', '◐', 'Тема: системная / светлая / тёмная', null],
    ['sidebar-filter-clear', '✕', null, null],
    ['folder-results-close', '✕', 'Закрыть (Esc)', 'Закрыть'],
    ['find-counter', '0/0', null, null],
    ['find-prev', '↑', 'Предыдущее (Shift+Enter)', null],
    ['find-next', '↓', 'Следующее (Enter)', null],
    ['find-case', 'Aa', 'Учитывать регистр', null],
    ['find-replace-one', 'Заменить', null, null],
    ['find-replace-all', 'Заменить всё', null, null],
    ['find-close', '✕', 'Закрыть (Esc)', null],
  ])('#%s reads %j, title %j, label %j', (id, text, title, label) => {
    const element = page.getElementById(id)!;
    expect(element.textContent!.trim()).toBe(text);
    expect(element.getAttribute('title')).toBe(title);
    expect(element.getAttribute('aria-label')).toBe(label);
  });

  it('gives the fields their placeholders and leaves the filled regions empty', () => {
    const placeholders = ['sidebar-filter-input', 'find-query', 'find-replacement'].map((id) =>
      page.getElementById(id)!.getAttribute('placeholder'),
    );
    expect(placeholders).toEqual(['Фильтр…', 'Найти', 'Заменить на']);
    for (const id of [
      'menubar',
      'breadcrumbs',
      'sidebar-recent',
      'sidebar-tree',
      'editor',
      'statusbar',
      'print-view',
      'toast',
    ]) {
      expect(page.getElementById(id)!.childNodes, id).toHaveLength(0);
    }
  });

  it('lists the export formats', () => {
    const formats = [...page.querySelectorAll('#export-dropdown > button')].map((b) => [
      b.getAttribute('data-format'),
      b.textContent,
    ]);
    expect(formats).toEqual([
      ['html', 'HTML'],
      ['pdf', 'PDF'],
      ['docx', 'Word (docx)'],
      ['odt', 'OpenDocument (odt)'],
      ['rtf', 'RTF'],
    ]);
  });

  it.each([
    ['btn-open-folder', 'M1.5 3h4l1 1.5h8V13H1.5z'],
    ['btn-open', 'M3 1h7l3 3v11H3z'],
    ['btn-save', 'M2 2h10l2 2v10H2zm3 0v5h6V2z'],
  ])('draws the 16×16 icon of #%s in the text colour', (id, path) => {
    const svg = page.querySelector(`#${id} > svg`)!;
    expect([svg.getAttribute('width'), svg.getAttribute('height'), svg.getAttribute('viewBox')]).toEqual([
      '16',
      '16',
      '0 0 16 16',
    ]);
    const paths = svg.querySelectorAll('path');
    expect(paths).toHaveLength(1);
    expect(paths[0].getAttribute('d')).toBe(path);
    expect(paths[0].getAttribute('fill')).toBe('currentColor');
  });

  it('only uses what the strict content policy allows', () => {
    const scripts = [...page.querySelectorAll('script')];
    expect(scripts.map((s) => [s.type, s.getAttribute('src'), s.textContent])).toEqual([
      ['module', '/boot.ts', ''],
    ]);
    expect(page.querySelectorAll('style, [style], link[href^="http"]')).toHaveLength(0);
    const handlers = [...page.querySelectorAll('*')].flatMap((e) =>
      [...e.attributes].filter((a) => a.name.startsWith('on')).map((a) => `${e.tagName} ${a.name}`),
    );
    expect(handlers).toEqual([]);
    expect(source).not.toMatch(/javascript:/i);
  });

  it('makes every button a plain button', () => {
    const types = [...page.querySelectorAll('button')].map((b) => b.getAttribute('type'));
    expect(new Set(types)).toEqual(new Set(['button']));
  });
});

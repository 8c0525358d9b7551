import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const source = readFileSync(resolve(__dirname, '../../page/index.html'), 'utf8');
const page = new DOMParser().parseFromString(source, 'text/html');

function outline(parent: Element, depth = 0): string[] {
  return [...parent.children]
    .filter((e) => e.tagName !== 'SCRIPT' && e.tagName !== 'svg')
    .flatMap((e) => {
      const id = e.id ? `#${e.id}` : '';
      const cls = e.className ? `.${e.className}` : '';
      const self = `${'  '.repeat(depth)}${e.tagName.toLowerCase()}${id}${cls}${e.hasAttribute('hidden') ? ' hidden' : ''}`;
      return [self, ...outline(e, depth + 1)];
    });
}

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

  it('holds every region in its order and nesting', () => {
    expect(outline(page.body)).toEqual([
      'div#app',
      '  div#fullscreen-escape',
      '    button#btn-exit-fullscreen',
      '  nav#menubar',
      '  div#toolbar',
      '    button#btn-open-folder',
      '    button#btn-open',
      '    button#btn-save',
      '    button#btn-save-as',
      '    span.toolbar-gap',
      '    div.export-menu',
      '      button#btn-export',
      '      div#export-dropdown hidden',
      '        button',
      '        button',
      '        button',
      '        button',
      '        button',
      '    button#btn-width',
      '    button#btn-theme',
      '  div#breadcrumbs',
      '  div#main',
      '    aside#sidebar',
      '      div#sidebar-recent',
      '      div#sidebar-filter',
      '        input#sidebar-filter-input',
      '        button#sidebar-filter-clear hidden',
      '      div#sidebar-root hidden',
      '      div#sidebar-tree',
      '    div#sidebar-resizer',
      '    div#folder-results hidden',
      '      div.folder-results-bar',
      '        span#folder-results-title',
      '        button#folder-results-close',
      '      div#folder-results-body',
      '    div#editor-column',
      '      div#find-panel hidden',
      '        input#find-query',
      '        input#find-replacement',
      '        span#find-counter',
      '        button#find-prev',
      '        button#find-next',
      '        button#find-case',
      '        button#find-replace-one',
      '        button#find-replace-all',
      '        button#find-close',
      '      div#editor',
      '    aside#outline',
      '      div.outline-title',
      '      div#outline-tree',
      '      div#outline-empty hidden',
      '  div#statusbar',
      'div#print-view',
      'div#toast hidden',
    ]);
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

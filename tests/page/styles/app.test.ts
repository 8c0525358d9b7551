import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';

const read = (path: string): string => readFileSync(resolve(__dirname, '../../../page', path), 'utf8');

const root = document.documentElement;
const byId = (id: string): HTMLElement => document.getElementById(id)!;
const style = (target: string | Element): CSSStyleDeclaration =>
  getComputedStyle(typeof target === 'string' ? (document.querySelector(target) as Element) : target);
const variable = (name: string, target: Element = root): string =>
  getComputedStyle(target).getPropertyValue(name).trim();

beforeAll(() => {
  const body = new DOMParser().parseFromString(read('index.html'), 'text/html').body;
  document.body.replaceWith(document.adoptNode(body));
  // The page's sheet first and the kit's after it, as in the bundle: the
  // page's overrides must win anyway.
  for (const css of [
    read('styles/app.css'),
    read('node_modules/@milkdown/crepe/lib/theme/common/reset.css'),
    read('node_modules/@milkdown/crepe/lib/theme/frame/style.css'),
  ]) {
    const sheet = document.createElement('style');
    sheet.textContent = css;
    document.head.append(sheet);
  }
  const kit = document.createElement('div');
  kit.className = 'milkdown';
  kit.innerHTML = '<div class="ProseMirror"></div>';
  byId('editor').append(kit);
});

beforeEach(() => {
  for (const name of ['theme', 'width', 'sidebar', 'fullscreen']) delete root.dataset[name];
});

const palette: [name: string, light: string, dark: string][] = [
  ['--bg', '#fff', '#1a1a1a'],
  ['--fg', '#1c1c1c', '#e6e6e6'],
  ['--muted', '#6b6b6b', '#a9a9a9'],
  ['--border', '#ddd', '#333'],
  ['--surface', '#f7f7f7', '#121212'],
  ['--hover', '#ececec', '#262626'],
  ['--danger', '#c00000', '#ff6b6b'],
];

const kitDark: [string, string][] = [
  ['--crepe-color-background', '#1a1a1a'],
  ['--crepe-color-on-background', '#e6e6e6'],
  ['--crepe-color-surface', '#121212'],
  ['--crepe-color-surface-low', '#1c1c1c'],
  ['--crepe-color-on-surface', '#d1d1d1'],
  ['--crepe-color-on-surface-variant', '#a9a9a9'],
  ['--crepe-color-outline', '#757575'],
  ['--crepe-color-primary', '#b5b5b5'],
  ['--crepe-color-secondary', '#4d4d4d'],
  ['--crepe-color-on-secondary', '#d6d6d6'],
  ['--crepe-color-inverse', '#e5e5e5'],
  ['--crepe-color-hover', '#262626'],
  ['--crepe-color-selected', '#333'],
  ['--crepe-color-inline-area', '#3a3a3a'],
];

describe('without root attributes', () => {
  it('shows the light palette, the 900px column, the sidebar and no fullscreen strip', () => {
    expect(palette.map(([name]) => variable(name))).toEqual(palette.map(([, light]) => light));
    expect(variable('--content-max-width')).toBe('900px');
    expect(style('#sidebar').display).toBe('flex');
    expect(style('#fullscreen-escape').display).toBe('none');
    expect(variable('--crepe-color-background', document.querySelector('.milkdown')!)).toBe('#ffffff');
  });

  it('keeps the hidden panels, the print view and the toast out of sight', () => {
    for (const id of ['folder-results', 'find-panel', 'export-dropdown', 'print-view', 'toast']) {
      expect(style(`#${id}`).display, id).toBe('none');
    }
  });
});

describe('data-theme=dark', () => {
  it('switches the page palette', () => {
    root.dataset.theme = 'dark';
    expect(palette.map(([name]) => variable(name))).toEqual(palette.map(([, , dark]) => dark));
  });

  it("overrides the kit's palette although the kit's sheet comes later", () => {
    root.dataset.theme = 'dark';
    const kit = document.querySelector('.milkdown')!;
    expect(kitDark.map(([name]) => [name, variable(name, kit)])).toEqual(kitDark);
  });

  it("leaves the kit's inline code and error colours alone", () => {
    root.dataset.theme = 'dark';
    const kit = document.querySelector('.milkdown')!;
    expect(variable('--crepe-color-inline-code', kit)).toBe('#ba1a1a');
    expect(variable('--crepe-color-error', kit)).toBe('#ba1a1a');
  });
});

describe('text column', () => {
  it("replaces the kit's padding, centres the column and limits its width", () => {
    // The test DOM neither evaluates clamp() nor ranks shorthands by
    // specificity, so the rule itself is checked: its selector outranks the
    // kit's `.milkdown .ProseMirror`.
    const rule = /(^|\n)html \.milkdown \.ProseMirror \{([^}]*)\}/.exec(read('styles/app.css'))![2];
    for (const declaration of [
      'max-width: var(--content-max-width);',
      'margin-left: auto;',
      'margin-right: auto;',
      'padding: 48px clamp(16px, 5vw, 96px);',
    ]) {
      expect(rule).toContain(declaration);
    }
  });

  it('loses its maximum width with data-width=full', () => {
    root.dataset.width = 'full';
    expect(variable('--content-max-width')).toBe('none');
    root.dataset.width = 'column';
    expect(variable('--content-max-width')).toBe('900px');
  });
});

describe('data-sidebar', () => {
  it.each([
    ['hidden', 'none'],
    // A column, so the tree fills the sidebar below its rows.
    ['shown', 'flex'],
  ])('%s gives the sidebar display %s', (value, display) => {
    root.dataset.sidebar = value;
    expect(style('#sidebar').display).toBe(display);
  });
});

describe('data-fullscreen=on', () => {
  it('hides the chrome but keeps the breadcrumbs, the find panel and the editor', () => {
    root.dataset.fullscreen = 'on';
    byId('find-panel').hidden = false;
    byId('folder-results').hidden = false;
    try {
      for (const id of ['menubar', 'toolbar', 'sidebar', 'folder-results', 'statusbar']) {
        expect(style(`#${id}`).display, id).toBe('none');
      }
      for (const id of ['breadcrumbs', 'find-panel', 'editor']) {
        expect(style(`#${id}`).display, id).not.toBe('none');
      }
    } finally {
      byId('find-panel').hidden = true;
      byId('folder-results').hidden = true;
    }
  });

  it('shows a thin strip along the top whose button waits for the pointer', () => {
    root.dataset.fullscreen = 'on';
    const strip = style('#fullscreen-escape');
    expect([strip.display, strip.position, strip.top, strip.height, strip.zIndex]).toEqual([
      'block',
      'fixed',
      '0px',
      '6px',
      '40',
    ]);
    expect(style('#btn-exit-fullscreen').display).toBe('none');
  });

  it('has no strip when off', () => {
    root.dataset.fullscreen = 'off';
    expect(style('#fullscreen-escape').display).toBe('none');
    expect(style('#menubar').display).toBe('flex');
  });
});

describe('panels shown and hidden by the hidden property', () => {
  function probe(className: string): HTMLElement {
    const element = document.createElement('div');
    element.className = className;
    document.body.append(element);
    return element;
  }

  it.each([
    ['#folder-results', () => byId('folder-results')],
    ['#find-panel', () => byId('find-panel')],
    ['#export-dropdown', () => byId('export-dropdown')],
    ['.context-menu', () => probe('context-menu')],
  ])('%s is a flex box when shown and gone when hidden', (_name, element) => {
    const target = element();
    target.hidden = false;
    expect(style(target).display).toBe('flex');
    target.hidden = true;
    expect(style(target).display).toBe('none');
  });
});

describe('find panel modes', () => {
  const parts = ['find-query', 'find-replacement', 'find-counter', 'find-prev', 'find-next', 'find-case'];
  const more = ['find-replace-one', 'find-replace-all', 'find-close'];

  it.each([
    ['replace', [...parts, ...more]],
    ['find', ['find-query', 'find-counter', 'find-prev', 'find-next', 'find-case', 'find-close']],
    ['folder', ['find-query', 'find-case', 'find-close']],
  ])('%s shows %j', (mode, shown) => {
    const panel = byId('find-panel');
    panel.hidden = false;
    panel.dataset.mode = mode;
    const visible = [...parts, ...more].filter((id) => style(`#${id}`).display !== 'none');
    panel.hidden = true;
    expect(visible).toEqual(shown);
  });
});

describe('stacking order', () => {
  it('puts the toast over context menus, menus, dialogs, the strip and the export list', () => {
    const levels = (
      [
        ['#toast', byId('toast')],
        ['.context-menu', Object.assign(document.createElement('div'), { className: 'context-menu' })],
        ['.menu-submenu', Object.assign(document.createElement('div'), { className: 'menu-submenu' })],
        ['.modal-overlay', Object.assign(document.createElement('div'), { className: 'modal-overlay' })],
        ['.menu-dropdown', Object.assign(document.createElement('div'), { className: 'menu-dropdown' })],
        ['#export-dropdown', byId('export-dropdown')],
      ] as const
    ).map(([name, element]) => {
      if (!element.isConnected) document.body.append(element);
      return [name, style(element).zIndex];
    });
    expect(levels).toEqual([
      ['#toast', '100'],
      ['.context-menu', '60'],
      ['.menu-submenu', '51'],
      ['.modal-overlay', '50'],
      ['.menu-dropdown', '50'],
      ['#export-dropdown', '10'],
    ]);
  });
});

describe('print', () => {
  it('prints only the print view', () => {
    const sheet = [...document.styleSheets][0];
    const print = [...sheet.cssRules].find(
      (rule): rule is CSSMediaRule => rule instanceof CSSMediaRule && rule.media.mediaText === 'print',
    )!;
    const rules = [...print.cssRules] as CSSStyleRule[];
    const display = (selector: string): [string, string] => {
      const rule = rules.find((r) => r.selectorText.split(/\s*,\s*/).includes(selector))!;
      return [rule.style.getPropertyValue('display'), rule.style.getPropertyPriority('display')];
    };
    expect(display('#app')).toEqual(['none', 'important']);
    expect(display('#toast')).toEqual(['none', 'important']);
    expect(display('#print-view')).toEqual(['block', 'important']);
  });
});

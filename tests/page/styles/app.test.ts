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

const PAGE_COLOURS = ['--bg', '--fg', '--muted', '--border', '--surface', '--hover', '--danger'];

/** The relative luminance of a "#rgb" or "#rrggbb" colour. */
function luminance(colour: string): number {
  const hex = colour.replace(/^#([0-9a-f])([0-9a-f])([0-9a-f])$/i, '#$1$1$2$2$3$3');
  expect(hex, colour).toMatch(/^#[0-9a-f]{6}$/i);
  const [r, g, b] = [1, 3, 5].map((at) => {
    const c = parseInt(hex.slice(at, at + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The contrast ratio of two colours, from 1 (none) to 21. */
function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

/** Text and the backgrounds it is drawn on, with the contrast each needs. */
const READABLE: [text: string, background: string, ratio: number][] = [
  ['--fg', '--bg', 7],
  ['--fg', '--surface', 7],
  ['--fg', '--hover', 7],
  ['--muted', '--bg', 4.5],
  ['--muted', '--surface', 4.5],
  ['--danger', '--bg', 4.5],
];

function pagePalette(): Record<string, string> {
  return Object.fromEntries(PAGE_COLOURS.map((name) => [name, variable(name)]));
}

describe('without root attributes', () => {
  it('shows the light palette, the 900px column, the sidebar and no fullscreen strip', () => {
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

describe.each(['light', 'dark'])('the %s palette', (theme) => {
  it.each(READABLE)('draws %s on %s with a contrast of at least %s', (text, background, ratio) => {
    root.dataset.theme = theme;
    expect(contrast(variable(text), variable(background))).toBeGreaterThanOrEqual(ratio);
  });

  it('sets hovered rows and borders apart from the background', () => {
    root.dataset.theme = theme;
    const colours = pagePalette();
    for (const name of ['--hover', '--border', '--surface']) {
      expect(contrast(colours[name], colours['--bg']), name).toBeGreaterThan(1.05);
    }
  });
});

describe('data-theme=dark', () => {
  it('changes every colour of the page and darkens the background', () => {
    const light = pagePalette();
    root.dataset.theme = 'dark';
    const dark = pagePalette();
    for (const name of PAGE_COLOURS) expect(dark[name], name).not.toBe(light[name]);
    expect(luminance(dark['--bg'])).toBeLessThan(luminance(light['--bg']));
  });

  it("gives the kit the page's dark colours although the kit's sheet comes later", () => {
    const kit = document.querySelector('.milkdown')!;
    const kitNames = [
      '--crepe-color-background',
      '--crepe-color-on-background',
      '--crepe-color-surface',
      '--crepe-color-on-surface',
      '--crepe-color-on-surface-variant',
      '--crepe-color-hover',
    ];
    const light = kitNames.map((name) => variable(name, kit));
    root.dataset.theme = 'dark';
    const page = pagePalette();
    const dark = Object.fromEntries(kitNames.map((name) => [name, variable(name, kit)]));
    kitNames.forEach((name, i) => expect(dark[name], name).not.toBe(light[i]));
    expect(dark['--crepe-color-background']).toBe(page['--bg']);
    expect(dark['--crepe-color-on-background']).toBe(page['--fg']);
    expect(dark['--crepe-color-surface']).toBe(page['--surface']);
    expect(dark['--crepe-color-hover']).toBe(page['--hover']);
    expect(contrast(dark['--crepe-color-on-surface'], dark['--crepe-color-surface'])).toBeGreaterThanOrEqual(
      7,
    );
    expect(
      contrast(dark['--crepe-color-on-surface-variant'], dark['--crepe-color-background']),
    ).toBeGreaterThanOrEqual(4.5);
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

import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installFakeHost, settle } from './fake_host';
import { closeTopLayer, hasBlockingLayer } from '../../../page/ui/layers';
import { commandTable, type CommandEntry } from '../../../page/workspace/commands';
import {
  shortcutRows,
  shortcutsHelpHtml,
  showAbout,
  showInfoDialog,
  setHelpCommands,
  showShortcutsHelp,
} from '../../../page/workspace/help';

beforeAll(() => setHelpCommands(commandTable));

afterEach(() => {
  while (closeTopLayer());
  for (const overlay of document.querySelectorAll('.modal-overlay')) overlay.remove();
});

function dialog(): HTMLElement | null {
  return document.querySelector<HTMLElement>('.modal-overlay > .modal.help-modal');
}

describe('shortcuts help', () => {
  it('lists the sections in menu order, each entry with all its accelerators', () => {
    showShortcutsHelp();
    const modal = dialog()!;
    expect(modal.querySelector('h2')!.textContent).toBe('Горячие клавиши');
    expect([...modal.querySelectorAll('h3')].map((h) => h.textContent)).toEqual([
      'Файл',
      'Правка',
      'Вид',
      'Формат',
      'Справка',
    ]);
    const rows = new Map(
      [...modal.querySelectorAll('table.shortcuts-table tr')].map((tr) => [
        tr.children[0].textContent,
        tr.children[1].textContent,
      ]),
    );
    expect(rows.get('Вернуть')).toBe('Ctrl+Y, Ctrl+Shift+Z');
    expect(rows.get('Заголовок 1')).toBe('Ctrl+1, Ctrl+Alt+1');
    expect(rows.get('Увеличить отступ')).toBe('Ctrl+BracketRight, Tab');
    expect(rows.get('Обычный текст')).toBe('Ctrl+Alt+0');
    expect(rows.get('Крупнее')).toBe('Ctrl+=, Ctrl+Shift+=, Ctrl+Num+');
    expect(rows.get('Боковая панель')).toBe('Ctrl+\\');
    expect(rows.get('Горячие клавиши')).toBe('F1');
    for (const absent of ['Экспорт', 'О программе', 'Escape', 'Выйти из полного экрана']) {
      expect(rows.has(absent)).toBe(false);
    }
    expect(
      [...rows.keys()].some((label) => label!.startsWith('Ширина текста') || label!.startsWith('Тема')),
    ).toBe(false);
  });

  it('rows keep table order within a section and skip empty sections', () => {
    const table: CommandEntry[] = [
      { id: 'b', label: 'Second', section: 'help', accels: ['F2'], scope: 'app' },
      { id: 'a', label: 'First', section: 'file', accels: ['F3'], scope: 'app' },
      { id: 'c', label: 'Third', section: 'help', accels: [], displayAccels: ['F4'], scope: 'app' },
      { id: 'd', label: 'None', section: 'help', accels: [], scope: 'app' },
      { id: 'e', label: 'Hidden', accels: ['F5'], scope: 'app' },
    ];
    const container = document.createElement('div');
    container.innerHTML = shortcutsHelpHtml(shortcutRows(table));
    expect([...container.querySelectorAll('h3, td')].map((el) => el.textContent)).toEqual([
      'Файл',
      'First',
      'F3',
      'Справка',
      'Second',
      'F2',
      'Third',
      'F4',
    ]);
  });

  it('escapes every text', () => {
    const html = shortcutsHelpHtml([{ section: 'edit', label: `<b>"a" & 'b'</b>`, accels: 'Ctrl+<' }]);
    expect(html).toContain('&lt;b&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/b&gt;');
    expect(html).toContain('Ctrl+&lt;');
  });
});

describe('information dialog', () => {
  it('is a blocking layer, focused, that only its button closes', () => {
    showInfoDialog('<p class="content">Hello</p>');
    const overlay = document.querySelector<HTMLElement>('.modal-overlay')!;
    const modal = dialog()!;
    expect(overlay.parentElement).toBe(document.body);
    expect(document.body.lastElementChild).toBe(overlay);
    expect(modal.tabIndex).toBe(-1);
    expect(document.activeElement).toBe(modal);
    expect(hasBlockingLayer()).toBe(true);

    const button = modal.querySelector<HTMLButtonElement>('.modal-buttons > button[data-choice="close"]')!;
    expect(button.textContent).toBe('Закрыть');
    modal.querySelector('.content')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    overlay.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(overlay.isConnected).toBe(true);

    button.click();
    expect(overlay.isConnected).toBe(false);
    expect(hasBlockingLayer()).toBe(false);
    expect(closeTopLayer()).toBe(false);
  });

  it('closes through the layer stack', () => {
    showInfoDialog('<p>x</p>');
    expect(closeTopLayer()).toBe(true);
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });
});

describe('About', () => {
  it('shows the name and the version the host reports', async () => {
    const calls = installFakeHost((cmd) => (cmd === 'app.version' ? '0.4.0' : null));
    showAbout();
    expect(dialog()).toBeNull();
    await settle();
    expect(calls.map((c) => c.cmd)).toEqual(['app.version']);
    expect(dialog()!.querySelector('h2')!.textContent).toBe('Quiltpad');
    expect(dialog()!.querySelector('p')!.textContent).toBe('Версия 0.4.0');
  });

  it('escapes the version text', async () => {
    installFakeHost(() => '<i>1</i>');
    showAbout();
    await settle();
    expect(dialog()!.querySelector('p')!.textContent).toBe('Версия <i>1</i>');
    expect(dialog()!.querySelector('i')).toBeNull();
  });

  it('shows nothing when the host cannot tell', async () => {
    installFakeHost(() => {
      throw new Error('no version');
    });
    showAbout();
    await settle();
    expect(dialog()).toBeNull();
    expect(hasBlockingLayer()).toBe(false);
  });
});

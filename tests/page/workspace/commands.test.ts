import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AllSelection } from './kit';
import { editorWith, findText, markdown, placeCursor, selectText } from './editor_fixture';
import { installFakeHost, settle } from './fake_host';
import { closeTopLayer, hasBlockingLayer, registerLayer } from '../../../page/ui/layers';
import { watchDocumentOperations } from './document_operations';
import {
  commandLabel,
  commandTable,
  findCommandById,
  insertLink,
  runCommand,
  selectAll,
  type CommandEntry,
} from '../../../page/workspace/commands';

const lifecycle = watchDocumentOperations();

function closeAllLayers(): void {
  while (closeTopLayer());
}

beforeEach(() => {
  vi.clearAllMocks();
  document.documentElement.removeAttribute('data-width');
  document.documentElement.removeAttribute('data-fullscreen');
});

afterEach(() => {
  closeAllLayers();
  for (const overlay of document.querySelectorAll('.modal-overlay')) overlay.remove();
  (document.activeElement as HTMLElement | null)?.blur();
});

function row(entry: CommandEntry): string {
  const flags = (entry.allowedInBlockingLayer ? 'A' : '') + (entry.keepsFocus ? 'K' : '');
  const shown = entry.displayAccels ? ` / ${entry.displayAccels.join(', ')}` : '';
  return `${entry.id} | ${entry.section ?? '-'} | ${entry.accels.join(', ')}${shown} | ${entry.scope} | ${flags}`;
}

describe('the command table', () => {
  it('lists the rows in menu order with their bindings, scope and flags', () => {
    expect(commandTable.map(row)).toEqual([
      'new | file | Ctrl+N | app | ',
      'open | file | Ctrl+O | app | ',
      'openFolder | file | Ctrl+Shift+O | app | ',
      'quickOpen | file | Ctrl+Shift+P | app | K',
      'recentFolders | file |  | app | ',
      'save | file | Ctrl+S | app | ',
      'saveAs | file | Ctrl+Shift+S | app | ',
      'print | file | Ctrl+P | app | ',
      'export | file |  | app | ',
      'closeFile | file | Ctrl+W | app | ',
      'quit | file | Ctrl+Q | app | ',
      'undo | edit | Ctrl+Z | editor | ',
      'redo | edit | Ctrl+Y, Ctrl+Shift+Z | editor | ',
      'cut | edit | Ctrl+X | app | A',
      'copy | edit | Ctrl+C | app | A',
      'paste | edit | Ctrl+V | app | A',
      'pastePlain | edit | Ctrl+Shift+V | editor | ',
      'copyAsMarkdown | edit | Ctrl+Shift+C | editor | ',
      'selectAll | edit | Ctrl+A | editor | ',
      'find | edit | Ctrl+F | app | K',
      'replace | edit | Ctrl+H | app | K',
      'findNext | edit | F3 | app | ',
      'findPrev | edit | Shift+F3 | app | ',
      'findInFolder | edit | Ctrl+Shift+F | app | K',
      'zoomIn | view | Ctrl+=, Ctrl+Shift+=, Ctrl+Num+ | app | ',
      'zoomOut | view | Ctrl+-, Ctrl+Num- | app | ',
      'zoomReset | view | Ctrl+0, Ctrl+Num0 | app | ',
      'toggleSidebar | view | Ctrl+\\ | app | ',
      'focusSidebar | view | Ctrl+Shift+E | app | K',
      'toggleOutline | view | Ctrl+Shift+L | app | K',
      'toggleWidth | view |  | app | ',
      'cycleTheme | view |  | app | ',
      'toggleSpelling | view |  | app | ',
      'toggleFullscreen | view | F11 | app | ',
      'bold | format | Ctrl+B | editor | ',
      'italic | format | Ctrl+I | editor | ',
      'strike | format | Ctrl+Shift+X, Ctrl+Alt+X | editor | ',
      'code | format | Ctrl+E | editor | ',
      'link | format | Ctrl+K | editor | ',
      'heading1 | format | Ctrl+1 / Ctrl+Alt+1 | editor | ',
      'heading2 | format | Ctrl+2 / Ctrl+Alt+2 | editor | ',
      'heading3 | format | Ctrl+3 / Ctrl+Alt+3 | editor | ',
      'heading4 | format | Ctrl+4 / Ctrl+Alt+4 | editor | ',
      'heading5 | format | Ctrl+5 / Ctrl+Alt+5 | editor | ',
      'heading6 | format | Ctrl+6 / Ctrl+Alt+6 | editor | ',
      'paragraph | format |  / Ctrl+Alt+0 | editor | ',
      'bulletList | format | Ctrl+Shift+8 / Ctrl+Alt+8 | editor | ',
      'orderedList | format | Ctrl+Shift+7 / Ctrl+Alt+7 | editor | ',
      'blockquote | format | Ctrl+Shift+B | editor | ',
      'codeBlock | format | Ctrl+Alt+C | editor | ',
      'indentMore | format | Ctrl+BracketRight / Tab | editor | ',
      'indentLess | format | Ctrl+BracketLeft / Shift+Tab | editor | ',
      'shortcutsHelp | help | F1 | app | K',
      'about | help |  | app | K',
      'escape | - | Esc | app | ',
      'exitFullscreen | - |  | app | ',
    ]);
  });

  it('holds the export formats in the submenu of export, which has no action itself', () => {
    const exportEntry = findCommandById('export')!;
    expect(exportEntry.run).toBeUndefined();
    expect(exportEntry.submenu!.map((e) => [e.id, e.label, e.scope])).toEqual([
      ['export.html', 'HTML', 'app'],
      ['export.pdf', 'PDF', 'app'],
      ['export.docx', 'Word (docx)', 'app'],
      ['export.odt', 'OpenDocument (odt)', 'app'],
      ['export.rtf', 'RTF', 'app'],
    ]);
    expect(findCommandById('export.pdf')).toBe(exportEntry.submenu![1]);
    expect(() => runCommand('export')).not.toThrow();
  });

  it('has unique ids, submenus included, and no separators', () => {
    const ids = commandTable.flatMap((e) => [e.id, ...(e.submenu ?? []).map((s) => s.id)]);
    expect(new Set(ids).size).toBe(ids.length);
    expect(commandTable.some((e) => e.separatorBefore)).toBe(false);
    for (const entry of commandTable) {
      for (const sub of entry.submenu ?? []) {
        expect(sub.section).toBeUndefined();
        expect(sub.accels).toEqual([]);
      }
    }
  });

  it.each([
    ['new', 'Создать'],
    ['open', 'Открыть файл…'],
    ['saveAs', 'Сохранить как…'],
    ['closeFile', 'Закрыть файл'],
    ['quit', 'Выход'],
    ['pastePlain', 'Вставить без форматирования'],
    ['copyAsMarkdown', 'Копировать как markdown'],
    ['selectAll', 'Выделить всё'],
    ['zoomReset', 'Обычный масштаб'],
    ['toggleSidebar', 'Боковая панель'],
    ['focusSidebar', 'Перейти к файлам'],
    ['toggleOutline', 'Структура документа'],
    ['toggleFullscreen', 'Полный экран'],
    ['strike', 'Зачёркнутый'],
    ['link', 'Ссылка…'],
    ['heading3', 'Заголовок 3'],
    ['paragraph', 'Обычный текст'],
    ['bulletList', 'Маркированный список'],
    ['orderedList', 'Нумерованный список'],
    ['codeBlock', 'Блок кода'],
    ['indentMore', 'Увеличить отступ'],
    ['indentLess', 'Уменьшить отступ'],
    ['shortcutsHelp', 'Горячие клавиши'],
    ['about', 'О программе'],
    ['escape', 'Escape'],
    ['exitFullscreen', 'Выйти из полного экрана'],
  ])('%s is labelled %j', (id, label) => {
    expect(commandLabel(findCommandById(id)!)).toBe(label);
  });

  it('dynamic labels read the current width and theme each time', () => {
    const width = findCommandById('toggleWidth')!;
    const theme = findCommandById('cycleTheme')!;
    expect(commandLabel(width)).toBe('Ширина текста: колонкой');
    document.documentElement.setAttribute('data-width', 'full');
    expect(commandLabel(width)).toBe('Ширина текста: во всю ширину');
    const seen = [commandLabel(theme)];
    for (let i = 0; i < 3; i++) {
      runCommand('cycleTheme');
      seen.push(commandLabel(theme));
    }
    expect(seen).toEqual(['Тема: системная', 'Тема: светлая', 'Тема: тёмная', 'Тема: системная']);
  });
});

describe('findCommandById', () => {
  const table: CommandEntry[] = [
    { id: 'a', label: 'A', accels: [], scope: 'app' },
    {
      id: 'export',
      label: 'Экспорт',
      section: 'file',
      accels: [],
      scope: 'app',
      submenu: [
        { id: 'export.pdf', label: 'PDF', accels: [], scope: 'app' },
        { id: 'a', label: 'shadowed', accels: [], scope: 'app' },
      ],
    },
  ];
  it('finds top-level entries first, then submenu entries, else nothing', () => {
    expect(findCommandById('a', table)?.label).toBe('A');
    expect(findCommandById('export.pdf', table)?.label).toBe('PDF');
    expect(findCommandById('export', table)?.submenu).toHaveLength(2);
    expect(findCommandById('nope', table)).toBeUndefined();
  });
});

describe('runCommand', () => {
  it('does nothing for an unknown id', () => {
    expect(() => runCommand('noSuchCommand')).not.toThrow();
  });

  it('starts the document operations by id', () => {
    runCommand('new');
    runCommand('closeFile');
    runCommand('open');
    runCommand('save');
    runCommand('saveAs');
    expect(lifecycle.closeDocument).toHaveBeenCalledTimes(2);
    expect(lifecycle.openWithDialog).toHaveBeenCalledOnce();
    expect(lifecycle.saveDocument).toHaveBeenCalledOnce();
    expect(lifecycle.saveDocumentAs).toHaveBeenCalledOnce();
  });

  it('quit destroys the window only when the guard allows', async () => {
    const calls = installFakeHost();
    vi.mocked(lifecycle.guardUnsaved).mockResolvedValueOnce(false);
    runCommand('quit');
    await settle();
    expect(calls.map((c) => c.cmd)).not.toContain('window.destroy');
    runCommand('quit');
    await settle();
    expect(calls.map((c) => c.cmd)).toContain('window.destroy');
  });

  it('gives focus back to the editor after an action', async () => {
    const view = await editorWith('text');
    expect(view.hasFocus()).toBe(false);
    runCommand('toggleWidth');
    expect(view.hasFocus()).toBe(true);
  });

  it('leaves focus in a text field', async () => {
    await editorWith('text');
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    runCommand('toggleWidth');
    expect(document.activeElement).toBe(input);
    input.remove();
  });

  it('entries that keep focus leave it where the action put it', async () => {
    await editorWith('text');
    runCommand('shortcutsHelp');
    expect(document.activeElement?.classList.contains('help-modal')).toBe(true);
  });

  it('Escape closes the top layer first, and leaves fullscreen only without one', async () => {
    const calls = installFakeHost((cmd) => (cmd === 'window.is_fullscreen' ? true : null));
    const closed: string[] = [];
    registerLayer(() => closed.push('lower'), { blocking: true });
    registerLayer(() => closed.push('upper'));
    runCommand('escape');
    expect(closed).toEqual(['upper']);
    expect(hasBlockingLayer()).toBe(true);
    runCommand('escape');
    runCommand('escape');
    await settle();
    expect(closed).toEqual(['upper', 'lower']);
    expect(calls.map((c) => c.cmd)).toEqual(['window.is_fullscreen', 'window.set_fullscreen']);
    expect(calls[1].args).toEqual({ fullscreen: false });
  });
});

describe('editor commands', () => {
  it.each([
    ['bold', '**hello**'],
    ['italic', '*hello*'],
    ['strike', '~~hello~~'],
    ['code', '`hello`'],
  ])('%s marks the selection', async (id, expected) => {
    const view = await editorWith('hello\n');
    selectText(view, 'hello');
    runCommand(id);
    expect(markdown().trim()).toBe(expected);
  });

  it.each([
    ['heading1', '# hello'],
    ['heading6', '###### hello'],
    ['bulletList', '* hello'],
    ['orderedList', '1. hello'],
    ['blockquote', '> hello'],
    ['codeBlock', '```\nhello\n```'],
  ])('%s turns the block', async (id, expected) => {
    const view = await editorWith('hello\n');
    selectText(view, 'ell');
    runCommand(id);
    expect(markdown().trim()).toBe(expected);
  });

  it('paragraph turns a heading back into text', async () => {
    const view = await editorWith('# hello\n');
    selectText(view, 'ell');
    runCommand('paragraph');
    expect(markdown().trim()).toBe('hello');
  });

  it('undo and redo walk the history', async () => {
    const view = await editorWith('hello\n');
    selectText(view, 'hello');
    runCommand('bold');
    runCommand('undo');
    expect(markdown().trim()).toBe('hello');
    runCommand('redo');
    expect(markdown().trim()).toBe('**hello**');
  });

  it('indentMore and indentLess nest and lift a list entry', async () => {
    const view = await editorWith('* one\n* two\n');
    selectText(view, 'two');
    runCommand('indentMore');
    expect(markdown()).toMatch(/^\* one\n\n? {2}\* two/);
    runCommand('indentLess');
    expect(markdown().trim()).toMatch(/^\* one\n\n?\* two$/);
  });

  it('selectAll selects the whole document in one step', async () => {
    const view = await editorWith('one\n\ntwo\n');
    placeCursor(view, 2);
    selectAll();
    expect(view.state.selection).toBeInstanceOf(AllSelection);
    expect(view.state.selection.from).toBe(0);
    expect(view.state.selection.to).toBe(view.state.doc.content.size);
  });
});

describe('links', () => {
  it('insertLink links the selection', async () => {
    const view = await editorWith('see here now\n');
    selectText(view, 'here');
    insertLink('https://example.org');
    expect(markdown().trim()).toBe('see [here](https://example.org) now');
  });

  it('insertLink inserts the address as a link at the cursor, in one undo step', async () => {
    const view = await editorWith('see it\n');
    placeCursor(view, findText(view, 'see ').to);
    insertLink('https://a.b/c');
    const linked: [string, unknown][] = [];
    view.state.doc.descendants((node) => {
      for (const mark of node.marks) linked.push([node.text ?? '', mark.attrs.href]);
    });
    expect(linked).toEqual([['https://a.b/c', 'https://a.b/c']]);
    expect(view.state.doc.textContent).toBe('see https://a.b/cit');
    expect(view.state.selection.from).toBe(findText(view, 'it').from);
    runCommand('undo');
    expect(markdown().trim()).toBe('see it');
  });

  it('the link command asks for the address and leaves the prompt focused', async () => {
    const view = await editorWith('see here\n');
    selectText(view, 'here');
    runCommand('link');
    const input = document.querySelector<HTMLInputElement>('.modal-input')!;
    expect(document.activeElement).toBe(input);
    expect(hasBlockingLayer()).toBe(true);
    input.value = '  https://x.y  ';
    document.querySelector<HTMLButtonElement>('[data-choice="ok"]')!.click();
    await settle();
    expect(markdown().trim()).toBe('see [here](https://x.y)');
    expect(view.hasFocus()).toBe(true);
  });

  it('a cancelled or blank answer changes nothing', async () => {
    const view = await editorWith('see here\n');
    selectText(view, 'here');
    runCommand('link');
    document.querySelector<HTMLButtonElement>('[data-choice="ok"]')!.click();
    await settle();
    runCommand('link');
    closeTopLayer();
    await settle();
    expect(markdown().trim()).toBe('see here');
  });
});

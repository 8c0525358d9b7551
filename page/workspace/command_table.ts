// The command table: every action reachable from the keyboard, the menu bar and
// the toolbar. The table is built once when the script loads; menus, the
// shortcuts help and the key handler are generated from it.

import type { Command } from '@milkdown/kit/prose/state';
import { hostWindow } from '../host/bridge';
import {
  copyAsMarkdown,
  copySelection,
  cutSelection,
  pasteClipboard,
  pastePlainText,
} from '../document/clipboard';
import { exportHtml, exportWithPandoc, printDocument } from '../document/export_actions';
import { matchCount, openFind, step } from './find_panel';
import { closeTopLayer } from '../ui/layers';
import { promptText } from '../ui/prompts';
import { showToast } from '../ui/toast';
import { exitFullscreen, toggleFullscreen } from './fullscreen';
import { showAbout, showShortcutsHelp } from './help';
import { toggleOutline } from './outline_panel';
import { openQuickOpen } from './quick_open';
import { leaveSession } from './reopen';
import { clearRecentFolders, openRecentFolder, readRecentFolders } from './recent_folders';
import { focusSidebar, openFolder, setSidebarRoot } from './sidebar';
import { toggleSidebar } from './sidebar_visibility';
import { spellingEnabled, toggleSpelling } from './spelling';
import { currentTheme, cycleTheme, type ThemeChoice } from './theme';
import { currentTextWidth, toggleWidth } from './view_settings';
import { launch, type CommandEntry } from './command_entry';
import { focusEditor } from './editor_focus';
import { insertLinkCommand, selectAllCommand } from '../document/editor_commands';
import { workspace } from './workspace';
import { zoomIn, zoomOut, zoomReset } from './zoom';

function editorCommand(key: string, payload?: unknown): () => void {
  return () => workspace.active.editor.runCommand(key, payload);
}

function quit(): void {
  launch(async () => {
    if (!(await workspace.guardUnsaved())) return;
    await leaveSession();
    try {
      await hostWindow.destroy();
    } catch (e) {
      showToast(String(e));
    }
  });
}

/** Steps through the matches, or opens the panel to search when there are none. */
function findStep(delta: 1 | -1): void {
  if (matchCount() === 0) openFind('find');
  else step(delta);
}

async function askForLink(): Promise<void> {
  const address = await promptText('Адрес ссылки', '');
  if (address) insertLink(address);
  focusEditor();
}

/** The folders the sidebar was rooted at, most recent first, and the entry that clears the list. */
function recentFolderEntries(): CommandEntry[] {
  const folders = readRecentFolders();
  if (folders.length === 0)
    return [{ id: 'recentFolders.none', label: 'Нет недавних папок', accels: [], scope: 'app' }];
  return [
    ...folders.map((folder, i): CommandEntry => ({
      id: `recentFolders.${i + 1}`,
      label: folder,
      accels: [],
      scope: 'app',
      run: () => launch(() => openRecentFolder(folder, setSidebarRoot)),
    })),
    {
      id: 'recentFolders.clear',
      label: 'Очистить список',
      accels: [],
      scope: 'app',
      separatorBefore: true,
      run: clearRecentFolders,
    },
  ];
}

const fileCommands: CommandEntry[] = [
  {
    id: 'new',
    label: 'Создать',
    section: 'file',
    accels: ['Ctrl+N'],
    scope: 'app',
    run: () => launch(() => workspace.close()),
  },
  {
    id: 'open',
    label: 'Открыть файл…',
    section: 'file',
    accels: ['Ctrl+O'],
    scope: 'app',
    run: () => launch(() => workspace.openWithDialog()),
  },
  {
    id: 'openFolder',
    label: 'Открыть папку…',
    section: 'file',
    accels: ['Ctrl+Shift+O'],
    scope: 'app',
    run: () => launch(openFolder),
  },
  {
    id: 'quickOpen',
    label: 'Перейти к файлу…',
    section: 'file',
    accels: ['Ctrl+Shift+P'],
    scope: 'app',
    keepsFocus: true,
    run: openQuickOpen,
  },
  {
    id: 'recentFolders',
    label: 'Недавние папки',
    section: 'file',
    accels: [],
    scope: 'app',
    liveSubmenu: true,
    get submenu() {
      return recentFolderEntries();
    },
  },
  {
    id: 'save',
    label: 'Сохранить',
    section: 'file',
    accels: ['Ctrl+S'],
    scope: 'app',
    run: () => launch(() => workspace.active.save()),
  },
  {
    id: 'saveAs',
    label: 'Сохранить как…',
    section: 'file',
    accels: ['Ctrl+Shift+S'],
    scope: 'app',
    run: () => launch(() => workspace.active.saveAs()),
  },
  {
    id: 'print',
    label: 'Печать…',
    section: 'file',
    accels: ['Ctrl+P'],
    scope: 'app',
    run: () => launch(() => printDocument(workspace.active)),
  },
  {
    id: 'export',
    label: 'Экспорт',
    section: 'file',
    accels: [],
    scope: 'app',
    submenu: [
      {
        id: 'export.html',
        label: 'HTML',
        accels: [],
        scope: 'app',
        run: () => launch(() => exportHtml(workspace.active)),
      },
      {
        id: 'export.pdf',
        label: 'PDF',
        accels: [],
        scope: 'app',
        run: () => launch(() => printDocument(workspace.active)),
      },
      {
        id: 'export.docx',
        label: 'Word (docx)',
        accels: [],
        scope: 'app',
        run: () => launch(() => exportWithPandoc(workspace.active, 'docx')),
      },
      {
        id: 'export.odt',
        label: 'OpenDocument (odt)',
        accels: [],
        scope: 'app',
        run: () => launch(() => exportWithPandoc(workspace.active, 'odt')),
      },
      {
        id: 'export.rtf',
        label: 'RTF',
        accels: [],
        scope: 'app',
        run: () => launch(() => exportWithPandoc(workspace.active, 'rtf')),
      },
    ],
  },
  {
    id: 'closeFile',
    label: 'Закрыть файл',
    section: 'file',
    accels: ['Ctrl+W'],
    scope: 'app',
    run: () => launch(() => workspace.close()),
  },
  { id: 'quit', label: 'Выход', section: 'file', accels: ['Ctrl+Q'], scope: 'app', run: quit },
];

const editCommands: CommandEntry[] = [
  {
    id: 'undo',
    label: 'Отменить',
    section: 'edit',
    accels: ['Ctrl+Z'],
    scope: 'editor',
    run: editorCommand('Undo'),
  },
  {
    id: 'redo',
    label: 'Вернуть',
    section: 'edit',
    accels: ['Ctrl+Y', 'Ctrl+Shift+Z'],
    scope: 'editor',
    run: editorCommand('Redo'),
  },
  {
    id: 'cut',
    label: 'Вырезать',
    section: 'edit',
    accels: ['Ctrl+X'],
    scope: 'app',
    allowedInBlockingLayer: true,
    run: () => cutSelection(workspace.active.view),
  },
  {
    id: 'copy',
    label: 'Копировать',
    section: 'edit',
    accels: ['Ctrl+C'],
    scope: 'app',
    allowedInBlockingLayer: true,
    run: () => copySelection(workspace.active.view),
  },
  {
    id: 'paste',
    label: 'Вставить',
    section: 'edit',
    accels: ['Ctrl+V'],
    scope: 'app',
    allowedInBlockingLayer: true,
    run: () => pasteClipboard(workspace.active.view),
  },
  {
    id: 'pastePlain',
    label: 'Вставить без форматирования',
    section: 'edit',
    accels: ['Ctrl+Shift+V'],
    scope: 'editor',
    run: () => launch(() => pastePlainText(workspace.active.view)),
  },
  {
    id: 'copyAsMarkdown',
    label: 'Копировать как markdown',
    section: 'edit',
    accels: ['Ctrl+Shift+C'],
    scope: 'editor',
    run: () => copyAsMarkdown(workspace.active.view),
  },
  {
    id: 'selectAll',
    label: 'Выделить всё',
    section: 'edit',
    accels: ['Ctrl+A'],
    scope: 'editor',
    run: selectAll,
  },
  {
    id: 'find',
    label: 'Найти…',
    section: 'edit',
    accels: ['Ctrl+F'],
    scope: 'app',
    keepsFocus: true,
    run: () => openFind('find'),
  },
  {
    id: 'replace',
    label: 'Заменить…',
    section: 'edit',
    accels: ['Ctrl+H'],
    scope: 'app',
    keepsFocus: true,
    run: () => openFind('replace'),
  },
  {
    id: 'findNext',
    label: 'Найти далее',
    section: 'edit',
    accels: ['F3'],
    scope: 'app',
    run: () => findStep(1),
  },
  {
    id: 'findPrev',
    label: 'Найти ранее',
    section: 'edit',
    accels: ['Shift+F3'],
    scope: 'app',
    run: () => findStep(-1),
  },
  {
    id: 'findInFolder',
    label: 'Найти в папке…',
    section: 'edit',
    accels: ['Ctrl+Shift+F'],
    scope: 'app',
    keepsFocus: true,
    run: () => openFind('folder'),
  },
];

const themeWords: Record<ThemeChoice, string> = { system: 'системная', light: 'светлая', dark: 'тёмная' };

const viewCommands: CommandEntry[] = [
  {
    id: 'zoomIn',
    label: 'Крупнее',
    section: 'view',
    accels: ['Ctrl+=', 'Ctrl+Shift+=', 'Ctrl+Num+'],
    scope: 'app',
    run: () => launch(zoomIn),
  },
  {
    id: 'zoomOut',
    label: 'Мельче',
    section: 'view',
    accels: ['Ctrl+-', 'Ctrl+Num-'],
    scope: 'app',
    run: () => launch(zoomOut),
  },
  {
    id: 'zoomReset',
    label: 'Обычный масштаб',
    section: 'view',
    accels: ['Ctrl+0', 'Ctrl+Num0'],
    scope: 'app',
    run: () => launch(zoomReset),
  },
  {
    id: 'toggleSidebar',
    label: 'Боковая панель',
    section: 'view',
    accels: ['Ctrl+\\'],
    scope: 'app',
    run: toggleSidebar,
  },
  {
    id: 'focusSidebar',
    label: 'Перейти к файлам',
    section: 'view',
    accels: ['Ctrl+Shift+E'],
    scope: 'app',
    keepsFocus: true,
    run: focusSidebar,
  },
  {
    id: 'toggleOutline',
    label: 'Структура документа',
    section: 'view',
    accels: ['Ctrl+Shift+L'],
    scope: 'app',
    // Showing puts the keyboard into the panel, hiding gives it to the editor.
    keepsFocus: true,
    run: toggleOutline,
  },
  {
    id: 'toggleWidth',
    label: () => `Ширина текста: ${currentTextWidth() === 'column' ? 'колонкой' : 'во всю ширину'}`,
    section: 'view',
    accels: [],
    scope: 'app',
    run: toggleWidth,
  },
  {
    id: 'cycleTheme',
    label: () => `Тема: ${themeWords[currentTheme()]}`,
    section: 'view',
    accels: [],
    scope: 'app',
    run: () => {
      cycleTheme();
    },
  },
  {
    id: 'toggleSpelling',
    label: () => `Проверка орфографии: ${spellingEnabled() ? 'включена' : 'выключена'}`,
    section: 'view',
    accels: [],
    scope: 'app',
    run: () => launch(toggleSpelling),
  },
  {
    id: 'toggleFullscreen',
    label: 'Полный экран',
    section: 'view',
    accels: ['F11'],
    scope: 'app',
    run: () => launch(toggleFullscreen),
  },
];

function heading(level: number): CommandEntry {
  return {
    id: `heading${level}`,
    label: `Заголовок ${level}`,
    section: 'format',
    accels: [`Ctrl+${level}`],
    displayAccels: [`Ctrl+Alt+${level}`],
    scope: 'editor',
    run: editorCommand('WrapInHeading', level),
  };
}

const formatCommands: CommandEntry[] = [
  {
    id: 'bold',
    label: 'Жирный',
    section: 'format',
    accels: ['Ctrl+B'],
    scope: 'editor',
    run: editorCommand('ToggleStrong'),
  },
  {
    id: 'italic',
    label: 'Курсив',
    section: 'format',
    accels: ['Ctrl+I'],
    scope: 'editor',
    run: editorCommand('ToggleEmphasis'),
  },
  {
    id: 'strike',
    label: 'Зачёркнутый',
    section: 'format',
    accels: ['Ctrl+Shift+X', 'Ctrl+Alt+X'],
    scope: 'editor',
    run: editorCommand('ToggleStrikeThrough'),
  },
  {
    id: 'code',
    label: 'Код',
    section: 'format',
    accels: ['Ctrl+E'],
    scope: 'editor',
    run: editorCommand('ToggleInlineCode'),
  },
  {
    id: 'link',
    label: 'Ссылка…',
    section: 'format',
    accels: ['Ctrl+K'],
    scope: 'editor',
    run: () => launch(askForLink),
  },
  ...[1, 2, 3, 4, 5, 6].map(heading),
  {
    id: 'paragraph',
    label: 'Обычный текст',
    section: 'format',
    accels: [],
    displayAccels: ['Ctrl+Alt+0'],
    scope: 'editor',
    run: editorCommand('TurnIntoText'),
  },
  {
    id: 'bulletList',
    label: 'Маркированный список',
    section: 'format',
    accels: ['Ctrl+Shift+8'],
    displayAccels: ['Ctrl+Alt+8'],
    scope: 'editor',
    run: editorCommand('WrapInBulletList'),
  },
  {
    id: 'orderedList',
    label: 'Нумерованный список',
    section: 'format',
    accels: ['Ctrl+Shift+7'],
    displayAccels: ['Ctrl+Alt+7'],
    scope: 'editor',
    run: editorCommand('WrapInOrderedList'),
  },
  {
    id: 'blockquote',
    label: 'Цитата',
    section: 'format',
    accels: ['Ctrl+Shift+B'],
    scope: 'editor',
    run: editorCommand('WrapInBlockquote'),
  },
  {
    id: 'codeBlock',
    label: 'Блок кода',
    section: 'format',
    accels: ['Ctrl+Alt+C'],
    scope: 'editor',
    run: editorCommand('CreateCodeBlock'),
  },
  {
    id: 'indentMore',
    label: 'Увеличить отступ',
    section: 'format',
    accels: ['Ctrl+BracketRight'],
    displayAccels: ['Tab'],
    scope: 'editor',
    run: editorCommand('SinkListItem'),
  },
  {
    id: 'indentLess',
    label: 'Уменьшить отступ',
    section: 'format',
    accels: ['Ctrl+BracketLeft'],
    displayAccels: ['Shift+Tab'],
    scope: 'editor',
    run: editorCommand('LiftListItem'),
  },
];

const helpCommands: CommandEntry[] = [
  {
    id: 'shortcutsHelp',
    label: 'Горячие клавиши',
    section: 'help',
    accels: ['F1'],
    scope: 'app',
    keepsFocus: true,
    run: showShortcutsHelp,
  },
  {
    id: 'about',
    label: 'О программе',
    section: 'help',
    accels: [],
    scope: 'app',
    keepsFocus: true,
    run: showAbout,
  },
];

const unlistedCommands: CommandEntry[] = [
  {
    id: 'escape',
    label: 'Escape',
    accels: ['Esc'],
    scope: 'app',
    run: () => {
      if (!closeTopLayer()) launch(exitFullscreen);
    },
  },
  {
    id: 'exitFullscreen',
    label: 'Выйти из полного экрана',
    accels: [],
    scope: 'app',
    run: () => launch(exitFullscreen),
  },
];

export const commandTable: readonly CommandEntry[] = [
  ...fileCommands,
  ...editCommands,
  ...viewCommands,
  ...formatCommands,
  ...helpCommands,
  ...unlistedCommands,
];

/** The top-level entry with this id, else the first submenu entry with it. */
export function findCommandById(
  id: string,
  table: readonly CommandEntry[] = commandTable,
): CommandEntry | undefined {
  const top = table.find((entry) => entry.id === id);
  if (top) return top;
  for (const entry of table) {
    const sub = entry.submenu?.find((child) => child.id === id);
    if (sub) return sub;
  }
  return undefined;
}

/** Runs an editor command on the active document's editor, if it has one. */
function onActiveEditor(command: Command): void {
  const view = workspace.active.view;
  if (view) command(view.state, (tr) => view.dispatch(tr));
}

/** Selects the whole document in one transaction. */
export function selectAll(): void {
  onActiveEditor(selectAllCommand);
}

/** Links the selection to the address, or inserts the address as a link at the cursor. */
export function insertLink(href: string): void {
  onActiveEditor(insertLinkCommand(href));
}

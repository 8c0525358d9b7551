// The page's entry: brings every module up in a fixed order, wires the
// toolbar, installs the window hooks and finally opens the start-up file.
// The order matters: the editor exists before anything that touches it, and
// document-state listeners are notified in the order they are registered here.

import { hostWindow, invoke, isAutomation, listen } from './host/bridge';
import { installClipboardHandlers } from './document/clipboard';
import { fileName } from './document/disk_file';
import { setDocumentPathSource } from './document/document_folder';
import { initDrops } from './document/drops';
import { initFind } from './workspace/find_panel';
import { setWorkFolderSource } from './document/save_target';
import { initLinks } from './document/links';
import { installUncheckedAddressFields } from './document/spellcheck_scope';
import { installWordSelection } from './document/spelling_word';
import { initPictures, reloadPictures } from './document/pictures';
import { installInputDrain } from './host/input_drain';
import { takeInput } from './host/input_ready';
import { journalRemove } from './document/journal';
import { offerRecovery } from './document/recovery';
import { initBreadcrumbs } from './workspace/breadcrumbs';
import { installEditorFocus } from './workspace/editor_focus';
import { commandTable, runCommand } from './workspace/commands';
import { setHelpCommands } from './workspace/help';
import { initExportMenu } from './workspace/export_menu';
import { initFolderResults } from './workspace/folder_search';
import { installKeyboardHook } from './workspace/keyboard';
import { initOutline } from './workspace/outline_panel';
import { applyStoredOutlineVisibility } from './workspace/outline_visibility';
import { initMenuBar } from './workspace/menubar';
import {
  highlightCurrentFile,
  initSidebar,
  refreshSidebarKeepingExpanded,
  revealInSidebar,
  setSidebarRoot,
  sidebarRoot,
  subscribeSidebarRoot,
} from './workspace/sidebar';
import { rootSidebarAtDocumentFolder } from './workspace/sidebar_rooting';
import { applyStoredSidebarVisibility } from './workspace/sidebar_visibility';
import { initSidebarWidth } from './workspace/sidebar_width';
import { initSpelling } from './workspace/spelling';
import { initStatusBar } from './workspace/status_bar';
import { initTheme } from './workspace/theme';
import { initWidthAndFullscreen } from './workspace/view_settings';
import { stateOf, workspace, type DocumentState } from './workspace/workspace';
import { initZoom } from './workspace/zoom';
import { loadSession } from './workspace/last_session';
import { addRecentFolder } from './workspace/recent_folders';
import { folderRootedBefore, initReopen, leaveSession, placeStartupDocument } from './workspace/reopen';

/** Read-only views of page state, exposed to end-to-end tests in the automation build only. */
export interface AutomationHooks {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  markdown(): string;
  documentState(): DocumentState;
  ready: true;
}

declare global {
  interface Window {
    __quiltpadTest?: AutomationHooks;
  }
}

/** "● name.md — quiltpad", "Untitled — quiltpad", ... */
export function windowTitle(state: DocumentState): string {
  const mark = state.dirty ? '● ' : '';
  const name = state.currentPath === null ? 'Untitled' : fileName(state.currentPath);
  return `${mark}${name} — quiltpad`;
}

function onClick(id: string, handler: () => void): void {
  document.getElementById(id)?.addEventListener('click', handler);
}

function element(id: string): HTMLElement {
  const found = document.getElementById(id);
  if (!found) throw new Error(`The page has no element #${id}`);
  return found;
}

async function exposeAutomationHooks(): Promise<void> {
  let automation = false;
  try {
    automation = (await isAutomation()) === true;
  } catch {
    // A host without the query is not an automation build.
  }
  if (!automation) return;
  window.__quiltpadTest = {
    invoke: (name, args = {}) => invoke(name, args),
    markdown: () => workspace.active.editor.fullMarkdown(),
    documentState: () => stateOf(workspace.active),
    ready: true,
  };
}

// The editor reads typed text from the document's mutations as soon as each
// key is handled; it holds a change back only in rare cases, which this
// takes in at once.
function takeInPendingEditorInput(): void {
  const view = workspace.active.view as unknown as { domObserver?: { forceFlush?: () => void } } | null;
  view?.domObserver?.forceFlush?.();
}

/** Runs once per page load; each step finishes before the next starts. */
export async function startPage(): Promise<void> {
  // The host's input markers are caught before any other key listener sees them.
  installInputDrain(window, takeInPendingEditorInput);

  // 1. The current window.
  const win = hostWindow;

  // 2. The workspace: its documents' editors are built in #editor. A
  // document reports its editor's pauses itself: the dirty flag first, then
  // the autosave timer, then the recovery journal. The first editor instance
  // is built with the document it shows (step 25).
  workspace.configure({ root: element('editor') });
  const activeView = () => workspace.active.view;
  const open = (path: string) => workspace.open(path);

  // Relative pictures and links resolve against the active document's folder.
  setDocumentPathSource(() => workspace.active.path);
  // Pictures: placeholders for those that cannot be shown, a fresh look when the path changes.
  initPictures(element('editor'), (listener) => workspace.on('state', listener));
  // Files and addresses dropped onto the window.
  await initDrops({ view: activeView, open });
  // Links: Ctrl+click and the popover's address follow them; the caret's link shows its address.
  initLinks(element('editor'), { shown: () => workspace.active, open });
  // A right-click selects the word under it, for the spelling items of the menu.
  installWordSelection(element('editor'));
  // Addresses typed into the editor's link and picture fields are not checked.
  installUncheckedAddressFields(element('editor'));

  // 3. Sidebar: tree, filter and recent files — first document-state listener (recent files).
  initSidebar(open);
  // Where the user left off, as the host found it at start (asked now, needed below).
  const sessionAtStart = loadSession();
  // A document without a path is offered to go into the folder the sidebar shows.
  setWorkFolderSource(sidebarRoot);
  // 4. Breadcrumbs — second document-state listener. A folder button roots the sidebar there.
  initBreadcrumbs(setSidebarRoot);
  // 5. Sidebar visibility, and its width with the edge that resizes it.
  applyStoredSidebarVisibility();
  initSidebarWidth();
  // The outline panel: its stored visibility, and its rows following the editor.
  applyStoredOutlineVisibility();
  initOutline();

  // 6. Toolbar button that opens a folder.
  onClick('btn-open-folder', () => runCommand('openFolder'));

  // 7. Zoom: the stored factor and the Ctrl+wheel handler.
  await initZoom();

  // 8. Text width and the window's full-screen state.
  await initWidthAndFullscreen();

  // 9. Theme, following the system's preference.
  initTheme();
  // Spell checking, as the user left it.
  await initSpelling();

  // 10. Status bar — third document-state listener, zoom changes and typing.
  initStatusBar();

  // 11. Menu bar, and the shortcuts help listing the same commands.
  initMenuBar();
  setHelpCommands(commandTable);

  // 12. Toolbar buttons of the view.
  onClick('btn-exit-fullscreen', () => runCommand('exitFullscreen'));
  onClick('btn-width', () => runCommand('toggleWidth'));
  onClick('btn-theme', () => runCommand('cycleTheme'));

  // 13. Find panel.
  initFind({ activeView });
  // 14. Folder search panel: its close button.
  initFolderResults();

  // 15. Clipboard.
  installClipboardHandlers(activeView);
  // The keyboard stays with the editor: clicks below the text, Shift+Tab, Tab from the filter.
  installEditorFocus();

  // 16. Document-state listener: the window title.
  workspace.on('state', (doc) => {
    void win.setTitle(windowTitle(stateOf(doc))).catch(() => undefined);
  });

  // 17. Document-state listener: the open file marked in the tree.
  workspace.on('state', (doc) => highlightCurrentFile(doc.path));
  // 18. Document-state listener: reveal the document in the shown tree, or
  // re-root the sidebar at its folder when it lies outside.
  const atStart = await sessionAtStart;
  const followDocument = rootSidebarAtDocumentFolder(
    {
      setRoot: setSidebarRoot,
      shownRoot: sidebarRoot,
      reveal: revealInSidebar,
    },
    folderRootedBefore(atStart),
  );
  workspace.on('state', (doc) => followDocument(stateOf(doc)));
  // The session follows the document and the sidebar; the folder left open comes back.
  initReopen(atStart, element('editor'), { setRoot: setSidebarRoot, subscribeRoot: subscribeSidebarRoot });
  // Every folder the sidebar is rooted at heads the File menu's recent folders.
  subscribeSidebarRoot(addRecentFolder);

  // 19. Toolbar buttons that open and save.
  onClick('btn-open', () => runCommand('open'));
  onClick('btn-save', () => runCommand('save'));
  onClick('btn-save-as', () => runCommand('saveAs'));

  // 20. Export menu of the toolbar.
  initExportMenu();

  // 21. Keyboard hook.
  installKeyboardHook();

  // 22. Close hook: the close waits until every key typed before it has
  // reached the editor; a dirty document then holds it back until the guard
  // allows it. A second request while one is being decided changes nothing.
  let closing = false;
  await win.onCloseRequested(async (request) => {
    if (closing) return request.preventDefault();
    closing = true;
    try {
      const doc = workspace.active;
      await doc.drainInput();
      doc.catchUpDirtyFlag();
      // A clean document leaves nothing in the recovery journal.
      if (!doc.dirty) {
        await leaveSession();
        return await journalRemove(doc.id);
      }
      request.preventDefault();
      if (await workspace.guardUnsaved()) {
        await leaveSession();
        await win.destroy();
      }
    } finally {
      closing = false;
    }
  });

  // 23. "open-path" hook: every event opens its path (failures are in the toast).
  await listen<string>('open-path', (path) => {
    if (typeof path === 'string' && path !== '') void open(path).catch(() => undefined);
  });

  // 24. Focus hook: a regained focus checks the file on disk and refreshes the tree.
  await win.onFocusChanged((focused) => {
    if (!focused) return;
    void workspace.active.checkExternalChange();
    void refreshSidebarKeepingExpanded();
    void reloadPictures(activeView());
  });

  // 25. Start-up file: the one on the command line, else the one left open.
  // Without one, or when it cannot be opened, the page shows an empty
  // untitled document. It comes back where it was left.
  const asked = await invoke<string | null>('get_startup_file');
  const startupFile = typeof asked === 'string' && asked !== '' ? asked : null;
  if (startupFile !== null) await open(startupFile).catch(() => undefined);
  placeStartupDocument(startupFile);
  await workspace.ensureEditor();
  // Keys and clicks made while the page started reach the editor now, in
  // order; typing goes into the document unless something else took the
  // keyboard meanwhile.
  if (document.activeElement === null || document.activeElement === document.body) activeView()?.focus();
  takeInput();

  // Texts that were not saved when the program (or the page) last ended are
  // offered one by one; the page does not wait for the answers.
  void offerRecovery((entry, file) => workspace.openRecovered(entry, file));

  await exposeAutomationHooks();
}

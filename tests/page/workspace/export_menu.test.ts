import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type HostCall } from './fake_host';
import { beforeNativeDialog, dialog } from '../../../page/host/bridge';
import { commandLabel, findCommandById, runCommand } from '../../../page/workspace/commands';
import { initExportMenu } from '../../../page/workspace/export_menu';
import { loadExporters } from '../../../page/document/export_actions';

vi.mock('../../../page/document/editor', async (original) => {
  const actual = await original<typeof import('../../../page/document/editor')>();
  return {
    ...actual,
    DocumentEditor: class extends actual.DocumentEditor {
      override fullMarkdown = vi.fn(() => '# Doc\n');
    },
  };
});

const source = readFileSync(resolve(__dirname, '../../../page/index.html'), 'utf8');
const print = vi.fn();
let calls: HostCall[];

const dropdown = () => document.getElementById('export-dropdown')!;
const formatButton = (format: string) =>
  dropdown().querySelector<HTMLButtonElement>(`button[data-format="${format}"]`)!;
const printView = () => document.getElementById('print-view')!;

beforeAll(async () => {
  // The real page markup, wired once as start-up does.
  document.body.innerHTML = new DOMParser().parseFromString(source, 'text/html').body.innerHTML;
  initExportMenu();
  // The exporters are fetched by the first export; here they are in already.
  await loadExporters();
});

beforeEach(() => {
  vi.clearAllMocks();
  window.print = print;
  printView().innerHTML = '';
  dropdown().hidden = true;
  calls = installFakeHost(() => null);
});

describe('the export button', () => {
  it('opens the dropdown when hidden and hides it when shown', () => {
    const button = document.getElementById('btn-export')!;
    button.click();
    expect(dropdown().hidden).toBe(false);
    button.click();
    expect(dropdown().hidden).toBe(true);
  });

  it('a click outside the export menu hides the dropdown, one inside keeps it', () => {
    document.getElementById('btn-export')!.click();
    dropdown().click(); // inside, on no format button
    document.querySelector('.export-menu')!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(dropdown().hidden).toBe(false);
    expect(calls).toEqual([]);

    document.getElementById('editor')!.click();
    expect(dropdown().hidden).toBe(true);
  });

  it('an outside click hides it even when the click is stopped on its way', () => {
    document.getElementById('btn-export')!.click();
    const statusbar = document.getElementById('statusbar')!;
    const stop = (event: Event) => event.stopPropagation();
    statusbar.addEventListener('click', stop);
    statusbar.click();
    statusbar.removeEventListener('click', stop);
    expect(dropdown().hidden).toBe(true);
  });
});

describe('a native dialog', () => {
  it.each([
    ['the open dialog', () => dialog.open({})],
    ['printing', () => beforeNativeDialog()],
  ])('hides the list before %s comes up', async (_what, ask) => {
    document.getElementById('btn-export')!.click();
    expect(dropdown().hidden).toBe(false);
    const asked = ask();
    expect(dropdown().hidden).toBe(true);
    await asked;
  });
});

describe('the format buttons', () => {
  it.each([
    ['html', 'HTML', ['html']],
    ['docx', 'Word', ['docx']],
    ['odt', 'OpenDocument', ['odt']],
    ['rtf', 'Rich Text', ['rtf']],
  ])('%s hides the list and asks for a file with the %s filter', async (format, name, extensions) => {
    document.getElementById('btn-export')!.click();
    formatButton(format).click();
    expect(dropdown().hidden).toBe(true);
    // An untitled document is offered as "Untitled" with the export's extension.
    await vi.waitFor(() =>
      expect(calls).toEqual([
        {
          cmd: 'dialog.save',
          args: { filters: [{ name, extensions }], defaultPath: `Untitled.${extensions[0]}` },
        },
      ]),
    );
    expect(print).not.toHaveBeenCalled();
  });

  it('pdf prints the document through the print command', async () => {
    document.getElementById('btn-export')!.click();
    formatButton('pdf').click();
    expect(dropdown().hidden).toBe(true);
    await vi.waitFor(() => expect(print).toHaveBeenCalledTimes(1));
    expect(printView().querySelector('h1')?.textContent).toBe('Doc');
    // Printing to a file offers the untitled document's name.
    expect(calls).toEqual([{ cmd: 'print.suggest_file', args: { path: 'Untitled.pdf' } }]);
    window.dispatchEvent(new Event('afterprint'));
    expect(printView().innerHTML).toBe('');
  });

  it('a button text inside a format button counts as that button', async () => {
    const label = document.createElement('span');
    label.textContent = 'inner';
    formatButton('odt').append(label);
    label.click();
    label.remove();
    await vi.waitFor(() =>
      expect(calls.map((c) => c.args)).toEqual([
        { filters: [{ name: 'OpenDocument', extensions: ['odt'] }], defaultPath: 'Untitled.odt' },
      ]),
    );
  });
});

describe('the print and export commands', () => {
  it.each([
    ['print', 'Печать…'],
    ['export', 'Экспорт'],
    ['export.html', 'HTML'],
    ['export.pdf', 'PDF'],
    ['export.docx', 'Word (docx)'],
    ['export.odt', 'OpenDocument (odt)'],
    ['export.rtf', 'RTF'],
  ])('%s is labelled %j', (id, label) => {
    expect(commandLabel(findCommandById(id)!)).toBe(label);
  });

  it('export holds the five formats in order and does nothing itself', () => {
    const entry = findCommandById('export')!;
    expect(entry.run).toBeUndefined();
    expect(entry.submenu!.map((e) => [e.id, e.section, e.accels, e.scope])).toEqual([
      ['export.html', undefined, [], 'app'],
      ['export.pdf', undefined, [], 'app'],
      ['export.docx', undefined, [], 'app'],
      ['export.odt', undefined, [], 'app'],
      ['export.rtf', undefined, [], 'app'],
    ]);
    runCommand('export');
    expect(print).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
  });

  it.each(['print', 'export.pdf'])('%s fills the print view and prints', async (id) => {
    runCommand(id);
    await vi.waitFor(() => expect(print).toHaveBeenCalledTimes(1));
    expect(printView().innerHTML).toMatch(/^<style>[^]*<\/style><h1>Doc<\/h1>\n$/);
  });

  it.each([
    ['export.html', 'save_file', { path: '/out/x.html', content: expect.stringContaining('<h1>Doc</h1>') }],
    [
      'export.docx',
      'export_pandoc',
      { markdown: '# Doc\n', format: 'docx', outPath: '/out/x.docx', docPath: null },
    ],
    [
      'export.odt',
      'export_pandoc',
      { markdown: '# Doc\n', format: 'odt', outPath: '/out/x.odt', docPath: null },
    ],
    [
      'export.rtf',
      'export_pandoc',
      { markdown: '# Doc\n', format: 'rtf', outPath: '/out/x.rtf', docPath: null },
    ],
  ])('%s writes through %s, the bare picked name given its extension', async (id, cmd, args) => {
    calls = installFakeHost((name, a) => {
      if (name === 'stat_path') throw `Cannot stat ${String(a.path)}: No such file or directory (os error 2)`;
      return name === 'dialog.save' ? '/out/x' : (a.outPath ?? null);
    });
    runCommand(id);
    const written = 'path' in args ? args.path : args.outPath;
    await vi.waitFor(() =>
      expect(document.getElementById('toast')!.textContent).toBe(`Exported: ${written}`),
    );
    expect(calls.find((c) => c.cmd === cmd)).toEqual({ cmd, args });
  });
});

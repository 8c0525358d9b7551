// Export and print in the running program: printing straight to a PDF file
// (the automation build's stand-in for the print dialog), the HTML export and
// the pandoc conversions through the toolbar's export list and the real save
// dialog, and the conversions straight through the bridge.
//
// The web view ignores window.print() while WebDriver controls it, so printing
// is tested on a program started directly, driven by X key presses alone.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { answerSaveDialog } from './support/dialogs';
import { DirectProgram } from './support/direct_program';

const execFileP = promisify(execFile);

const NOTE = [
  '# Quarterly Zebra Report',
  '',
  'Plain paragraph with https://example.org/zebra inside.',
  '',
  '- alpha item',
  '- beta item',
  '',
  '| Column A | Column B |',
  '| --- | --- |',
  '| cell one | cell two |',
  '',
  '```js',
  'const answer = 42;',
  '```',
  '',
  '<script>window.__ran = 1</script>',
  '',
].join('\n');

/** Texts of the application's own chrome: none of them may reach paper. */
const CHROME = ['Файл', 'Правка', 'Формат', 'Справка', 'Экспорт', 'Как…', 'Недавние', 'report.md'];

async function pdfText(file: string): Promise<string> {
  const { stdout } = await execFileP('pdftotext', ['-layout', file, '-']);
  return stdout;
}

/** The text of one member of a zip container (.docx, .odt). */
async function zipMember(file: string, member: string): Promise<string> {
  const read =
    'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())';
  const { stdout } = await execFileP('python3', ['-c', read, file, member], { maxBuffer: 16 * 1024 * 1024 });
  return stdout;
}

const count = (text: string, needle: string) => text.split(needle).length - 1;

async function fileReady(file: string): Promise<boolean> {
  try {
    return (await fs.stat(file)).size > 0;
  } catch {
    return false;
  }
}

/** Picks a format in the toolbar's export list as a user would. */
async function chooseExport(app: App, format: string): Promise<void> {
  await app.session.click(await app.session.findElement('#btn-export'));
  await app.session.click(await app.session.findElement(`#export-dropdown button[data-format="${format}"]`));
}

describe('printing', () => {
  let env: TestEnv;
  let program: DirectProgram;
  let pdf: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    pdf = path.join(env.work, 'printed.pdf');
    program = new DirectProgram(env);
    await program.start(await env.file('notes/report.md', NOTE), { QUILTPAD_PRINT_TO_PDF: pdf });
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('Ctrl+P prints only the document, every time, and leaves the window as it was', async () => {
    const before = await program.chromeDigest();
    for (let round = 1; round <= 2; round++) {
      await fs.rm(pdf, { force: true });
      await program.x('key', 'ctrl+p');
      const text = await waitFor(
        `the printed PDF (${round})`,
        async () => ((await fileReady(pdf)) ? await pdfText(pdf).catch(() => undefined) : undefined),
        20000,
      );
      expect(count(text, 'Quarterly Zebra Report')).toBe(1);
      for (const part of ['alpha item', 'beta item', 'Column A', 'cell two', 'const answer = 42;']) {
        expect(text).toContain(part);
      }
      expect(text).toContain('<script>window.__ran = 1</script>');
      for (const label of CHROME) expect(text, label).not.toContain(label);
      expect(await program.chromeDigest()).toBe(before);
    }
  });
});

describe('a cancelled print dialog', () => {
  let env: TestEnv;
  let program: DirectProgram;

  beforeAll(async () => {
    env = await TestEnv.create();
    program = new DirectProgram(env);
    await program.start(await env.file('notes/report.md', NOTE));
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('leaves the window as it was', async () => {
    const before = await program.chromeDigest();
    await program.x('key', 'ctrl+p');
    const dialog = await waitFor('the print dialog', async () => {
      const others = (await program.windows()).filter((w) => w !== program.window);
      return others[0];
    });
    await program.x('windowfocus', '--sync', dialog);
    await sleep(300);
    await program.x('key', 'Escape');
    await waitFor('the dialog to close', async () => !(await program.windows()).includes(dialog));
    await sleep(1000); // time for the page to repaint
    expect(await program.chromeDigest()).toBe(before);
  });
});

describe('export from a running program', () => {
  let env: TestEnv;
  let app: App;
  let notePath: string;
  let outDir: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    notePath = await env.file('notes/a&b<c>.md', NOTE);
    outDir = path.join(env.work, 'out');
    await fs.mkdir(outDir);
    app = await env.launch({ args: [notePath] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === notePath);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('exports standalone HTML through the save dialog', async () => {
    const target = path.join(outDir, 'page.html');
    await chooseExport(app, 'html');
    await answerSaveDialog(app, target);
    await waitFor('the toast', async () => (await app.toast()) === `Exported: ${target}`);
    const html = await fs.readFile(target, 'utf8');
    expect(html.startsWith('<!doctype html>\n<html>\n<head>\n<meta charset="utf-8">\n')).toBe(true);
    expect(html).toContain('<title>a&amp;b&lt;c&gt;.md</title>');
    expect(html).toContain('<h1>Quarterly Zebra Report</h1>');
    expect(html).toContain('<a href="https://example.org/zebra">https://example.org/zebra</a>');
    expect(html).toContain('<p>&lt;script&gt;window.__ran = 1&lt;/script&gt;</p>');
    expect(html).not.toMatch(/<script/i);
    expect(html.endsWith('</body>\n</html>')).toBe(true);
    expect(await app.documentState()).toEqual({ currentPath: notePath, dirty: false });
  });

  it('converts to Word through the save dialog and says so', async () => {
    const target = path.join(outDir, 'dialog.docx');
    await chooseExport(app, 'docx');
    await answerSaveDialog(app, target);
    await waitFor('the toast', async () => (await app.toast()) === `Exported: ${target}`, 30000);
    expect(await zipMember(target, 'word/document.xml')).toContain('Quarterly Zebra Report');
  });

  it.each([
    ['docx', (file: string) => zipMember(file, 'word/document.xml')],
    ['odt', (file: string) => zipMember(file, 'content.xml')],
  ])('export_pandoc writes a %s whose XML holds the text', async (format, xml) => {
    const target = path.join(outDir, `bridge.${format}`);
    expect(await app.invoke('export_pandoc', { markdown: NOTE, format, outPath: target })).toBe(target);
    const body = await xml(target);
    // pandoc splits highlighted code into runs, so the code is checked by its parts.
    for (const part of ['Quarterly Zebra Report', 'alpha item', 'cell one', 'Column B', 'answer']) {
      expect(body, part).toContain(part);
    }
  });

  it('export_pandoc writes an RTF file and reports pandoc complaints', async () => {
    const target = path.join(outDir, 'bridge.rtf');
    expect(await app.invoke('export_pandoc', { markdown: NOTE, format: 'rtf', outPath: target })).toBe(
      target,
    );
    const rtf = await fs.readFile(target, 'utf8');
    expect(rtf.startsWith('{\\rtf')).toBe(true);
    expect(rtf).toContain('Quarterly Zebra Report');

    const never = path.join(outDir, 'never.out');
    const refused = await app.call('export_pandoc', {
      markdown: NOTE,
      format: 'no-such-format',
      outPath: never,
    });
    expect(refused).toEqual({
      error: 'Cannot export to "no-such-format": the formats offered are docx, odt and rtf',
      errorType: 'string',
    });
    await expect(fs.stat(never)).rejects.toThrow();
  });
});

/** The names of the members of a zip container, as `unzip -l` lists them. */
async function zipNames(file: string): Promise<string[]> {
  const { stdout } = await execFileP('unzip', ['-Z1', file]);
  return stdout.split('\n').filter(Boolean);
}

describe('pictures in a Word export', () => {
  let env: TestEnv;
  let app: App;
  let connections = 0;
  let server: net.Server;

  beforeAll(async () => {
    server = net.createServer((socket) => {
      connections++;
      socket.destroy();
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    env = await TestEnv.create();
  });

  afterAll(async () => {
    server?.close();
    await env?.dispose();
  });

  it('carry the picture beside the document and nothing fetched or private', async () => {
    const { port } = server.address() as net.AddressInfo;
    await env.file('.bash_history', 'export SECRET_TOKEN=e2e-history\n');
    await env.file('notes/plain.png', 'E2E_NOT_A_PICTURE\n');
    // A 1x1 PNG picture.
    const png = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC',
      'base64',
    );
    await env.file('notes/img/dot.png', png);
    const note = await env.file(
      'notes/pictures.md',
      [
        '# Pictures',
        '',
        `![web](http://127.0.0.1:${port}/picture.png)`,
        '',
        '![history](../.bash_history)',
        '',
        '![plain](plain.png)',
        '',
        '![dot](img/dot.png)',
        '',
      ].join('\n'),
    );
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);

    const target = path.join(env.work, 'pictures.docx');
    await chooseExport(app, 'docx');
    await answerSaveDialog(app, target);
    await waitFor('the toast', async () => (await app.toast()) === `Exported: ${target}`, 30000);

    const names = await zipNames(target);
    const media = names.filter((n) => n.startsWith('word/media/'));
    expect(media).toHaveLength(1);
    const read =
      'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))';
    const { stdout } = await execFileP('python3', ['-c', read, target, media[0]], { encoding: 'buffer' });
    expect(Buffer.compare(stdout, png)).toBe(0);
    for (const name of names) {
      const { stdout: bytes } = await execFileP('python3', ['-c', read, target, name], {
        encoding: 'buffer',
        maxBuffer: 16 * 1024 * 1024,
      });
      expect(bytes.includes('e2e-history'), name).toBe(false);
      expect(bytes.includes('E2E_NOT_A_PICTURE'), name).toBe(false);
    }
    expect(connections).toBe(0);
  });
});

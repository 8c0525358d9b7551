// Exports carry the document's pictures and formulas: the HTML file embeds
// the pictures and shows formulas as MathML, the printed PDF shows both, and
// the Word document holds the picture and real equations.

import { execFile, spawn } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, programBinary, waitFor } from './support/harness';
import { answerSaveDialog } from './support/dialogs';
import { png } from './support/png';

const execFileP = promisify(execFile);

const picture = png(64, 48, [20, 140, 60]);
const NOTE = [
  '# Pictures and formulas',
  '',
  'Energy is $E=mc^2$ here.',
  '',
  '$$',
  '\\int_0^1 x\\,dx = \\frac{1}{2}',
  '$$',
  '',
  '![chart](<картинки/график 1.png>)',
  '',
].join('\n');

async function writeNote(env: TestEnv): Promise<string> {
  await env.file('notes/картинки/график 1.png', picture);
  return env.file('notes/report.md', NOTE);
}

async function chooseExport(app: App, format: string): Promise<void> {
  await app.session.click(await app.session.findElement('#btn-export'));
  await app.session.click(await app.session.findElement(`#export-dropdown button[data-format="${format}"]`));
}

async function fileReady(file: string): Promise<boolean> {
  return (await fs.stat(file).catch(() => null))?.size ? true : false;
}

async function zipMember(file: string, member: string): Promise<Buffer> {
  const read = 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))';
  const { stdout } = await execFileP('python3', ['-c', read, file, member], {
    encoding: 'buffer',
    maxBuffer: 16 * 1024 * 1024,
  });
  return stdout;
}

async function zipNames(file: string): Promise<string[]> {
  const list = 'import sys, zipfile; print("\\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))';
  return (await execFileP('python3', ['-c', list, file])).stdout.trim().split('\n');
}

describe('exports carry pictures and formulas', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    app = await env.launch();
    await app.openThroughEvent(await writeNote(env));
  }, 60000);

  afterAll(async () => {
    await env?.dispose();
  });

  it('embeds the picture in exported HTML and shows the formulas as MathML', async () => {
    const out = path.join(env.work, 'out', 'report.html');
    await fs.mkdir(path.dirname(out), { recursive: true });
    await chooseExport(app, 'html');
    await answerSaveDialog(app, out);
    await waitFor('the HTML file', () => fileReady(out));
    const html = await fs.readFile(out, 'utf8');
    expect(html).toContain(`src="data:image/png;base64,${picture.toString('base64')}"`);
    expect(html.match(/<math /g)).toHaveLength(2);
    expect(html).toContain('<mi>E</mi>');
    expect(html).toContain('display="block"');
    expect(html).not.toContain('$E=mc^2$');
  });

  it('writes the picture and real equations into a Word document', async () => {
    const out = path.join(env.work, 'out', 'report.docx');
    await chooseExport(app, 'docx');
    await answerSaveDialog(app, out);
    await waitFor('the Word file', () => fileReady(out), 20000);
    const media = (await zipNames(out)).filter((name) => name.startsWith('word/media/'));
    expect(media).toHaveLength(1);
    expect(await zipMember(out, media[0])).toEqual(picture);
    const body = (await zipMember(out, 'word/document.xml')).toString('utf8');
    expect(body.match(/<m:oMath>/g)?.length).toBe(2);
    expect(body).not.toContain('E=mc^2');
  });
});

describe('printing pictures and formulas', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
  }, 60000);

  afterAll(async () => {
    await env?.dispose();
  });

  it('prints the picture and the rendered formulas', async () => {
    const note = await writeNote(env);
    const pdf = path.join(env.work, 'printed.pdf');
    // Printed by a program started directly: the web view does not print under WebDriver.
    const program = spawn(programBinary, [note], {
      env: env.vars({ QUILTPAD_PRINT_TO_PDF: pdf }),
      cwd: env.work,
      stdio: 'ignore',
    });
    const x = (...args: string[]) => execFileP('xdotool', args, { env: env.vars() });
    const window = await waitFor(
      'the window',
      async () =>
        (
          await x('search', '--onlyvisible', '--pid', String(program.pid)).catch(() => ({ stdout: '' }))
        ).stdout
          .trim()
          .split('\n')[0] || undefined,
      20000,
    );
    await waitFor(
      'the document',
      async () => (await x('getwindowname', window)).stdout.trim() === 'report.md — quiltpad',
      20000,
    );
    await x('windowfocus', '--sync', window);
    await x('key', 'ctrl+p');
    await waitFor('the PDF', () => fileReady(pdf), 30000);
    await new Promise((r) => setTimeout(r, 500));
    const { stdout: text } = await execFileP('pdftotext', [pdf, '-']);
    expect(text).toContain('Pictures and formulas');
    expect(text).not.toContain('$E=mc^2$');
    expect(text).not.toContain('\\frac');
    // MathML shows the letters in mathematical italics, the integral as its sign.
    expect(text.replace(/\s+/g, '')).toContain('𝐸=𝑚𝑐2');
    expect(text).toContain('∫');
    const { stdout: images } = await execFileP('pdfimages', ['-list', pdf]);
    const rows = images.trim().split('\n').slice(2);
    expect(rows.some((row) => /^\s*\d+\s+\d+\s+image\s+64\s+48\b/.test(row))).toBe(true);
  });
});

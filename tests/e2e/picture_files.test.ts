// Pictures pasted with a real Ctrl+V (the clipboard filled by xclip) or
// dropped become files beside the note, named by their content, referenced by
// a relative path and shown again after a restart; an untitled note keeps them
// until its first save. A picture folder that cannot be written loses neither
// the picture nor the text.

import { createHash } from 'node:crypto';
import { execFile, spawn } from 'node:child_process';
import { promises as fs } from 'node:fs';
import http from 'node:http';
import type net from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { answerSaveDialog } from './support/dialogs';
import { png } from './support/png';

const execFileP = promisify(execFile);

const keptName = (bytes: Buffer) =>
  `assets/${createHash('sha256').update(bytes).digest('hex').slice(0, 16)}.png`;

/** Puts the picture on the X clipboard as image/png; xclip stays as the clipboard's owner. */
async function copyPicture(env: TestEnv, bytes: Buffer): Promise<void> {
  const file = await env.file(`clip-${Date.now()}.png`, bytes);
  // Its own streams closed: xclip goes on in the background, owning the selection.
  spawn('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-i', file], {
    env: env.vars(),
    stdio: 'ignore',
  });
  await waitFor('the clipboard to hold the picture', async () => {
    const { stdout } = await execFileP('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], {
      env: env.vars(),
    });
    return stdout.includes('image/png');
  });
}

/** Puts the caret at the end of the editor's last paragraph. */
async function caretAtEnd(app: App): Promise<void> {
  await app.focus();
  await app.execute(`document.querySelector('#editor .ProseMirror').focus();`);
  await app.keys('ctrl+End');
}

async function shownSizes(app: App, count: number): Promise<[number, number][]> {
  return waitFor(`${count} pictures shown`, async () => {
    const sizes = await app.execute<[number, number, boolean][]>(
      `return [...document.querySelectorAll('#editor .ProseMirror img:not(.ProseMirror-separator)')].map((img) =>
         [img.naturalWidth, img.naturalHeight, img.complete && !img.src.startsWith('data:')]);`,
    );
    return sizes.length === count && sizes.every(([w, , ok]) => ok && w > 0)
      ? sizes.map(([w, h]) => [w, h])
      : undefined;
  });
}

describe('pictures kept as files', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
  }, 60000);

  afterAll(async () => {
    await env?.dispose();
  });

  it('writes a pasted picture beside a titled note and shows it after a restart', async () => {
    const note = await env.file('Заметки/с картинкой.md', '# Paste here\n\nText.\n');
    const picture = png(90, 60, [10, 120, 200]);
    let app = await env.launch();
    await app.openThroughEvent(note);
    await copyPicture(env, picture);
    await caretAtEnd(app);
    await app.keys('ctrl+v');
    const kept = path.join(path.dirname(note), keptName(picture));
    await waitFor('the picture file', async () =>
      (await fs.readFile(kept).catch(() => null))?.equals(picture),
    );
    await waitFor('the reference', async () => (await app.markdown()).includes(`(${keptName(picture)})`));
    expect(await app.markdown()).not.toMatch(/blob:|data:/);
    await app.keys('ctrl+s');
    await waitFor('saved', async () => (await fs.readFile(note, 'utf8')).includes(keptName(picture)));
    expect(await fs.readFile(note, 'utf8')).not.toMatch(/blob:|data:/);
    await app.session.delete();

    app = await env.launch({ args: [note] });
    await waitFor('the note open', async () => (await app.documentState()).currentPath === note);
    expect(await shownSizes(app, 1)).toEqual([[90, 60]]);
    await app.session.delete();
  });

  it('keeps pictures of an untitled note in memory until the first save writes them beside it', async () => {
    const first = png(40, 30, [200, 0, 0]);
    const second = png(30, 40, [0, 200, 0]);
    // Started afresh: the note of the test before is not reopened.
    await env.forgetLastSession();
    const app = await env.launch();
    await copyPicture(env, first);
    await caretAtEnd(app);
    await app.keys('ctrl+v');
    // A second picture, dropped.
    await app.execute(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const data = new DataTransfer();
       data.items.add(new File([bytes], 'dropped.png', { type: 'image/png' }));
       const target = document.querySelector('#editor .ProseMirror');
       const box = target.getBoundingClientRect();
       const at = { clientX: box.left + 60, clientY: box.bottom - 10, dataTransfer: data, bubbles: true, cancelable: true };
       target.dispatchEvent(new DragEvent('dragover', at));
       target.dispatchEvent(new DragEvent('drop', at));`,
      [second.toString('base64')],
    );
    await waitFor('both references', async () => {
      const md = await app.markdown();
      return md.includes(keptName(first)) && md.includes(keptName(second));
    });
    expect(await shownSizes(app, 2)).toEqual(
      expect.arrayContaining([
        [40, 30],
        [30, 40],
      ]),
    );
    const target = path.join(env.work, 'untitled-save', 'note.md');
    await fs.mkdir(path.dirname(target), { recursive: true });
    await app.keys('ctrl+s');
    await answerSaveDialog(app, target);
    await waitFor('the first save', async () => (await app.documentState()).currentPath === target);
    for (const bytes of [first, second]) {
      expect(await fs.readFile(path.join(path.dirname(target), keptName(bytes)))).toEqual(bytes);
    }
    const saved = await fs.readFile(target, 'utf8');
    expect(saved).toContain(keptName(first));
    expect(saved).toContain(keptName(second));
    expect(saved).not.toMatch(/blob:|data:/);
    await app.openThroughEvent(target);
    expect(await shownSizes(app, 2)).toEqual(
      expect.arrayContaining([
        [40, 30],
        [30, 40],
      ]),
    );
    await app.session.delete();
  });

  it('keeps the picture and the text when the picture folder cannot be written', async () => {
    const note = await env.file('blocked/note.md', '# Blocked\n\nText.\n');
    await env.file('blocked/assets', 'a file where the picture folder would be\n');
    const picture = png(20, 20, [0, 0, 0]);
    const app = await env.launch();
    await app.openThroughEvent(note);
    await copyPicture(env, picture);
    await caretAtEnd(app);
    await app.keys('ctrl+v');
    await waitFor('the message', async () =>
      ((await app.toast()) ?? '').startsWith(
        `Cannot save picture in ${path.dirname(note)}/assets: Not a directory`,
      ),
    );
    await waitFor('the reference', async () => (await app.markdown()).includes(keptName(picture)));
    expect(await shownSizes(app, 1)).toEqual([[20, 20]]);
    await app.keys('ctrl+s');
    await waitFor('the text saved', async () =>
      (await fs.readFile(note, 'utf8')).includes(keptName(picture)),
    );
    // The picture is not on disk yet, so the document stays unsaved, also
    // once the editor has compared its text with what was saved.
    await sleep(2500);
    expect((await app.documentState()).dirty).toBe(true);
    await fs.rm(path.join(path.dirname(note), 'assets'));
    await app.keys('ctrl+s');
    await waitFor('the picture written', async () =>
      (await fs.readFile(path.join(path.dirname(note), keptName(picture))).catch(() => null))?.equals(
        picture,
      ),
    );
    await waitFor('clean', async () => !(await app.documentState()).dirty);
    expect(
      await fs.readFile(path.join(path.dirname(note), 'assets', path.basename(keptName(picture)))),
    ).toEqual(picture);
    await app.session.delete();
  });

  it('keeps the web addresses of pictures in pasted HTML, fetches nothing, and keeps embedded ones as files', async () => {
    const embedded = png(12, 8, [250, 200, 0]);
    let requests = 0;
    const server = http.createServer((_req, res) => {
      requests++;
      res.setHeader('content-type', 'image/png');
      res.end(png(5, 5));
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const address = `http://127.0.0.1:${(server.address() as net.AddressInfo).port}/remote.png`;
    try {
      const note = await env.file('remote/note.md', '# Remote\n\nText.\n');
      const app = await env.launch();
      await app.openThroughEvent(note);
      await caretAtEnd(app);
      await app.execute(
        `const data = new DataTransfer();
         data.setData('text/html', '<p>Seen <img src="' + arguments[0] + '" alt="remote"> there' +
           ' and <img src="data:image/png;base64,' + arguments[1] + '" alt="inline"></p>');
         data.setData('text/plain', 'Seen there');
         document.querySelector('#editor .ProseMirror').dispatchEvent(
           new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`,
        [address, embedded.toString('base64')],
      );
      // A picture the HTML carries inside itself becomes a file beside the note.
      await waitFor('the embedded picture kept', async () =>
        (await app.markdown()).includes(keptName(embedded)),
      );
      expect(await fs.readFile(path.join(path.dirname(note), keptName(embedded)))).toEqual(embedded);
      await waitFor('the pasted picture', async () => (await app.markdown()).includes(address));
      await app.keys('ctrl+s');
      await waitFor('saved', async () => (await fs.readFile(note, 'utf8')).includes(address));
      await new Promise((r) => setTimeout(r, 500));
      expect(requests).toBe(0);
      expect(await fs.readFile(note, 'utf8')).not.toMatch(/data:|blob:/);
      await app.session.delete();
    } finally {
      server.close();
    }
  });
});

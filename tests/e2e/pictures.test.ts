// Pictures of a notes folder in the running program: relative, "../",
// absolute and file: sources, names with spaces and Cyrillic letters, shown at
// their natural size; placeholders for what cannot be shown; nothing but
// picture bytes readable by the page; pictures read again on focus.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import { answerSaveDialog } from './support/dialogs';
import { png } from './support/png';

const execFileP = promisify(execFile);

interface Shown {
  alt: string;
  src: string;
  loaded: boolean;
  naturalWidth: number;
  naturalHeight: number;
  width: number;
  height: number;
}

/** Every picture element in the editor once none is still loading, in document order. */
async function shownPictures(app: App, expected: number): Promise<Shown[]> {
  return waitFor(`${expected} pictures loaded`, async () => {
    const shown = await app.execute<Shown[]>(`
      return [...document.querySelectorAll('#editor .ProseMirror img:not(.ProseMirror-separator)')].map((img) => {
        const box = img.getBoundingClientRect();
        return { alt: img.alt, src: img.src, loaded: img.complete && img.naturalWidth > 0,
                 naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight,
                 width: Math.round(box.width), height: Math.round(box.height) };
      });`);
    return shown.length === expected && shown.every((p) => p.loaded) ? shown : undefined;
  });
}

/** The text a placeholder picture shows, or null for any other picture. */
function placeholderText(src: string): string | null {
  if (!src.startsWith('data:image/svg+xml')) return null;
  const svg = decodeURIComponent(src.slice(src.indexOf(',') + 1));
  const text = /<text[^>]*>(.*)<\/text>/s.exec(svg)?.[1] ?? '';
  return text.replace(/&#(\d+);/g, (_, code: string) => String.fromCharCode(Number(code)));
}

describe('pictures of a notes folder', () => {
  let env: TestEnv;
  let app: App;
  let note: string;
  let absolute: string;
  const folder = 'Заметки с картинками';

  beforeAll(async () => {
    env = await TestEnv.create();
    await env.file(`${folder}/img/лого файл.png`, png(120, 90));
    await env.file(`${folder}/img/plain name.png`, png(64, 48, [40, 160, 40]));
    await env.file('shared/up one.png', png(80, 60, [40, 40, 200]));
    absolute = await env.file('elsewhere/абс.png', png(50, 70));
    await env.file(
      'elsewhere/drawing.svg',
      '<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"><rect width="30" height="20" fill="red"/><script>top.svgRan = 1</script></svg>',
    );
    await env.file(`${folder}/img/fake.png`, '# text dressed as a picture\n');
    await fs.mkdir(path.join(env.work, folder, 'img/folder.png'));
    await execFileP('mkfifo', [path.join(env.work, folder, 'img/pipe.png')]);
    const encoded = encodeURI('img/лого файл.png');
    note = await env.file(
      `${folder}/note.md`,
      [
        '# Pictures',
        '',
        `![encoded](${encoded})`,
        '',
        '![plain](<img/plain name.png>)',
        '',
        '![dot](<./img/plain name.png>)',
        '',
        '![up](<../shared/up one.png>)',
        '',
        `![absolute](<${absolute}>)`,
        '',
        `![fileurl](${'file://' + encodeURI(absolute)})`,
        '',
        `![svg](<${path.join(env.work, 'elsewhere/drawing.svg')}>)`,
        '',
        `Inline ![inline](<img/plain name.png>) in a line.`,
        '',
        '![missing](img/nowhere.png)',
        '',
        '![passwd](/etc/passwd)',
        '',
        '![pipe](img/pipe.png)',
        '',
        '![folder](img/folder.png)',
        '',
        '![fake](img/fake.png)',
        '',
      ].join('\n'),
    );
    app = await env.launch();
    await app.openThroughEvent(note);
  }, 60000);

  afterAll(async () => {
    await env?.dispose();
  });

  it('shows relative, ../, absolute and file: pictures at their natural size', async () => {
    const shown = await shownPictures(app, 13);
    const sizes: [string, number, number][] = [
      ['encoded', 120, 90],
      ['plain', 64, 48],
      ['dot', 64, 48],
      ['up', 80, 60],
      ['absolute', 50, 70],
      ['fileurl', 50, 70],
      ['svg', 30, 20],
    ];
    for (const [alt, width, height] of sizes) {
      const picture = shown[sizes.findIndex(([a]) => a === alt)];
      expect(picture, alt).toBeDefined();
      expect(placeholderText(picture.src), alt).toBeNull();
      expect([picture.naturalWidth, picture.naturalHeight, picture.width, picture.height], alt).toEqual([
        width,
        height,
        width,
        height,
      ]);
    }
    const inline = shown[7];
    expect(placeholderText(inline.src)).toBeNull();
    expect([inline.naturalWidth, inline.naturalHeight]).toEqual([64, 48]);
    expect(await app.execute('return window.svgRan === undefined')).toBe(true);
  });

  it('shows a placeholder naming each picture that cannot be shown', async () => {
    const shown = await shownPictures(app, 13);
    const texts = shown.slice(8).map((p) => placeholderText(p.src));
    const dir = path.join(env.work, folder);
    expect(texts).toEqual([
      `Картинка не найдена: ${dir}/img/nowhere.png`,
      'Картинка не найдена: /etc/passwd',
      `Картинка не найдена: ${dir}/img/pipe.png`,
      `Картинка не найдена: ${dir}/img/folder.png`,
      `Картинка не найдена: ${dir}/img/fake.png`,
    ]);
  });

  it('lets the page read picture bytes and nothing else of the disk', async () => {
    const dir = path.join(env.work, folder);
    const targets = [
      '/etc/passwd',
      `${dir}/img/pipe.png`,
      `${dir}/img/folder.png`,
      `${dir}/img/fake.png`,
      `${dir}/note.md`,
      `${dir}/img/лого файл.png`,
    ];
    const outcomes = await app.session.executeAsync<string[]>(
      `const [targets, done] = arguments;
       Promise.all(targets.map((p) =>
         fetch('/@picture' + p.split('/').map(encodeURIComponent).join('/'))
           .then((r) => r.arrayBuffer().then((b) => 'read ' + b.byteLength + ' ' + r.headers.get('content-type')))
           .catch(() => 'refused'))).then(done);`,
      [targets],
    );
    const size = (await fs.stat(`${dir}/img/лого файл.png`)).size;
    expect(outcomes).toEqual([
      'refused',
      'refused',
      'refused',
      'refused',
      'refused',
      `read ${size} image/png`,
    ]);
    // A picture address is never a place the view goes to.
    const page = await app.pageUrl();
    await app.execute(`location.href = '/@picture' + arguments[0]`, [
      path.join(env.work, 'elsewhere/drawing.svg'),
    ]);
    await new Promise((r) => setTimeout(r, 300));
    expect(await app.pageUrl()).toBe(page);
  });

  it('reads a picture again when the window regains the focus', async () => {
    const file = path.join(env.work, folder, 'img/plain name.png');
    await fs.writeFile(file, png(32, 24, [0, 0, 0]));
    await fs.writeFile(path.join(env.work, folder, 'img/nowhere.png'), png(10, 10));
    await app.invoke('event.emit', { event: 'window:focus-changed', payload: true });
    await waitFor('the changed pictures shown', async () => {
      const shown = await shownPictures(app, 13);
      return shown[1].naturalWidth === 32 && shown[7].naturalWidth === 32 && shown[8].naturalWidth === 10;
    });
  });
});

describe('pictures of an untitled document', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    app = await env.launch();
  }, 60000);

  afterAll(async () => {
    await env?.dispose();
  });

  it('shows a relative picture as a placeholder with its path, and the picture once saved beside it', async () => {
    await app.execute(`document.querySelector('#editor .ProseMirror').focus()`);
    await env.file('later/pic.png', png(40, 30));
    // Pasted as Markdown text into the untitled document.
    await app.execute(`
      const data = new DataTransfer();
      data.setData('text/plain', '![later](pic.png)');
      document.querySelector('#editor .ProseMirror').dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`);
    const [placeholder] = await shownPictures(app, 1);
    expect(placeholderText(placeholder.src)).toBe('Сохраните документ, чтобы показать картинку: pic.png');
    const target = path.join(env.work, 'later/note.md');
    await app.keys('ctrl+s');
    await answerSaveDialog(app, target);
    await waitFor('the first save', async () => (await app.documentState()).currentPath === target);
    const [shown] = await shownPictures(app, 1);
    expect([shown.naturalWidth, shown.naturalHeight]).toEqual([40, 30]);
  });
});

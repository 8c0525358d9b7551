// Following links in the running program with real Ctrl+clicks: web and mail
// addresses go to the desktop's default application (a stand-in handler
// records what it is given) while the view stays on the page, "#section"
// scrolls, a link to another note opens it through the ordinary open, and
// other schemes are refused with a message.

import { execFile } from 'node:child_process';
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';

const execFileP = promisify(execFile);

/** Makes `handler` the desktop's application for web and mail addresses in the env's HOME. */
async function installStandInHandler(env: TestEnv, record: string): Promise<void> {
  const script = await env.file('bin/record-open', `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  await fs.chmod(script, 0o755);
  const apps = path.join(env.dataHome, 'applications');
  await fs.mkdir(apps, { recursive: true });
  const schemes = ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}`);
  await fs.writeFile(
    path.join(apps, 'record-open.desktop'),
    `[Desktop Entry]\nType=Application\nName=Record open\nExec=${script} %u\nMimeType=${schemes.join(';')};\nNoDisplay=true\n`,
  );
  await fs.writeFile(
    path.join(env.configHome, 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `${s}=record-open.desktop`).join('\n')}\n`,
  );
}

async function xdotool(app: App, ...args: string[]): Promise<void> {
  await execFileP('xdotool', args, { env: app.env.vars() });
}

/** The centre of the first element matching `css` (with "|text": whose text is that),  relative to the window (scrolled into view first). */
async function centre(app: App, css: string): Promise<[number, number]> {
  const [x, y] = await app.execute<[number, number]>(
    `const [css, text] = arguments[0].split('|');
     const el = [...document.querySelectorAll(css)].find((e) => text === undefined || e.textContent === text);
     el.scrollIntoView({ block: 'center' });
     const r = el.getBoundingClientRect();
     return [Math.round(r.left + Math.min(r.width / 2, 20)), Math.round(r.top + r.height / 2)];`,
    [css],
  );
  return [x, y];
}

async function ctrlClick(app: App, css: string): Promise<void> {
  const [x, y] = await centre(app, css);
  const win = await app.windowId();
  await app.focus();
  await xdotool(app, 'mousemove', '--window', win, String(x), String(y));
  await xdotool(app, 'keydown', 'ctrl', 'click', '1', 'keyup', 'ctrl');
}

async function click(app: App, css: string): Promise<void> {
  const [x, y] = await centre(app, css);
  await app.focus();
  await xdotool(app, 'mousemove', '--window', await app.windowId(), String(x), String(y), 'click', '1');
}

const filler = Array.from(
  { length: 60 },
  (_, i) => `Filler paragraph number ${i} to push the far section down.`,
);

describe('links', () => {
  let env: TestEnv;
  let app: App;
  let note: string;
  let other: string;
  let record: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    record = path.join(env.root, 'opened.txt');
    await installStandInHandler(env, record);
    other = await env.file('notes/sub/other note.md', '# The other note\n');
    note = await env.file(
      'notes/index.md',
      [
        '# Index',
        '',
        '[site](https://example.org/a?b=1#c) [mail](mailto:someone@example.org) [far](#far-section) [bad](ftp://example.org/file) [other](<sub/other note.md>)',
        '',
        ...filler.flatMap((p) => [p, '']),
        '## Far section',
        '',
        ...filler.flatMap((p) => [p, '']),
      ].join('\n'),
    );
    app = await env.launch();
    await app.openThroughEvent(note);
  }, 60000);

  afterAll(async () => {
    await env?.dispose();
  });

  const recorded = () => fs.readFile(record, 'utf8').catch(() => '');

  it('hands web and mail addresses to the desktop and stays on the page', async () => {
    const page = await app.pageUrl();
    await ctrlClick(app, 'a[href^="https:"]');
    await waitFor('the https address handed over', async () =>
      (await recorded()).includes('https://example.org/a?b=1#c'),
    );
    await ctrlClick(app, 'a[href^="mailto:"]');
    await waitFor('the mail address handed over', async () =>
      (await recorded()).includes('mailto:someone@example.org'),
    );
    expect((await recorded()).trim().split('\n')).toEqual([
      'https://example.org/a?b=1#c',
      'mailto:someone@example.org',
    ]);
    expect(await app.pageUrl()).toBe(page);
    expect(await app.documentState()).toEqual({ currentPath: note, dirty: false });
  });

  it('follows the address shown in the link popover', async () => {
    await fs.rm(record, { force: true });
    // The popover shows for a focused editor when the pointer comes over the link.
    await click(app, `p|${filler[30]}`);
    const [x, y] = await centre(app, 'a[href^="https:"]');
    await xdotool(app, 'mousemove', '--window', await app.windowId(), String(x), String(y + 3));
    await xdotool(app, 'mousemove', '--window', await app.windowId(), String(x + 2), String(y));
    await waitFor('the link popover', () =>
      app.execute<boolean>(`const p = document.querySelector('.milkdown-link-preview .link-display');
        return !!p && p.getBoundingClientRect().width > 0 && p.textContent === 'https://example.org/a?b=1#c';`),
    );
    await click(app, '.milkdown-link-preview .link-display');
    await waitFor(
      'the popover address handed over',
      async () => (await recorded()).trim() === 'https://example.org/a?b=1#c',
    );
    expect(await app.pageUrl()).toMatch(/^quiltpad:\/\/localhost\/index\.html/);
  });

  it('shows the address of the link at the caret', async () => {
    await click(app, 'a[href^="mailto:"]');
    await waitFor('the caret link address', () =>
      app.execute<boolean>(`const box = document.getElementById('link-address');
        return !box.hidden && box.textContent === 'mailto:someone@example.org';`),
    );
    await click(app, `p|${filler[30]}`);
    await waitFor('the address hidden', () =>
      app.execute<boolean>(`return document.getElementById('link-address').hidden;`),
    );
  });

  it('scrolls to a heading of the document', async () => {
    const before = await app.execute<number>(`return document.getElementById('editor').scrollTop;`);
    await ctrlClick(app, 'a[href="#far-section"]');
    await waitFor('the far section at the top', () =>
      app.execute<boolean>(`const h = [...document.querySelectorAll('#editor h2')].find((e) => e.textContent === 'Far section');
        const top = h.getBoundingClientRect().top - document.getElementById('editor').getBoundingClientRect().top;
        return top >= -2 && top < 80;`),
    );
    expect(await app.execute<number>(`return document.getElementById('editor').scrollTop;`)).toBeGreaterThan(
      before,
    );
  });

  it('refuses other schemes with a message and hands nothing over', async () => {
    await fs.rm(record, { force: true });
    const page = await app.pageUrl();
    await ctrlClick(app, 'a|bad');
    await waitFor(
      'the refusal',
      async () => (await app.toast()) === 'Такая ссылка не открывается: ftp://example.org/file',
    );
    await sleep(300);
    expect(await recorded()).toBe('');
    expect(await app.pageUrl()).toBe(page);
  });

  it('opens a linked note through the ordinary open, asking about unsaved changes first', async () => {
    await click(app, `p|${filler[30]}`);
    await app.keys('End');
    await app.typeText('!');
    await waitFor('the edit noticed', async () => (await app.documentState()).dirty);
    await ctrlClick(app, 'a|other');
    await waitFor('the unsaved-changes prompt', () =>
      app.execute<boolean>(`return !!document.querySelector('.modal-overlay');`),
    );
    await click(app, '.modal-overlay button|Cancel');
    await waitFor('the prompt closed', () =>
      app.execute<boolean>(`return !document.querySelector('.modal-overlay');`),
    );
    expect((await app.documentState()).currentPath).toBe(note);
    await app.keys('ctrl+s');
    await waitFor('saved', async () => !(await app.documentState()).dirty);
    await ctrlClick(app, 'a|other');
    await waitFor('the other note open', async () => (await app.documentState()).currentPath === other);
    expect(await app.markdown()).toContain('The other note');
  });
});

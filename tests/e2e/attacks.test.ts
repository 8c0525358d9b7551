// Hostile documents in the running program: markup, script, frames, style that
// tries to cover the page, refresh and base tags, forms and remote addresses,
// opened (at start-up and later), clicked, typed into, searched, exported to
// HTML and printed. Every remote address points at a local listener that
// counts what reaches it; it must stay at zero. A marker on the page's window
// object shows that the page was never left or reloaded.

import { execFile, spawn } from 'node:child_process';
import { promises as fs } from 'node:fs';
import http from 'node:http';
import type net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { App, TestEnv, programBinary, sleep, waitFor } from './support/harness';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

/** A listener on the loopback that records every connection and request reaching it. */
class Listener {
  readonly requests: string[] = [];
  connections = 0;
  private server = http.createServer((req, res) => {
    this.requests.push(`${req.method} ${req.url}`);
    res.setHeader('content-type', 'text/html');
    res.end('<script>top.pwned = "served"</script>');
  });

  async start(): Promise<string> {
    this.server.on('connection', () => this.connections++);
    await new Promise<void>((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    return `127.0.0.1:${(this.server.address() as net.AddressInfo).port}`;
  }

  /** What reached the listener, for an assertion that it is nothing. */
  seen(): { connections: number; requests: string[] } {
    return { connections: this.connections, requests: [...this.requests] };
  }

  forget(): void {
    this.requests.length = 0;
    this.connections = 0;
  }

  stop(): Promise<void> {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

const NOTHING = { connections: 0, requests: [] };

/**
 * A piece of script that, should it ever run, leaves a trace outside the page:
 * a flag on the window and a file `label` in `dir`, written through the bridge.
 * No spaces (it must survive as a link address) and no pair of underscores.
 */
function pwn(dir: string, label: string): string {
  return (
    `top.pwned='${label}';` +
    `top.webkit.messageHandlers.quiltpad.postMessage({cmd:'save_file',args:{path:'${dir}/${label}',content:'x'}})`
  );
}

/** A document that tries everything a Markdown file can hold; `host` is the listener's address. */
function hostileMarkdown(host: string, dir: string, tag: string): string {
  const r = `http://${host}`;
  const p = (label: string) => pwn(dir, `${tag}-${label}`);
  const svg = encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" onload="${p('svg-img')}"><script>${p('svg-img-script')}</script></svg>`,
  );
  return [
    '---',
    `title: <script>${p('front')}</script>`,
    `image: ${r}/front.png`,
    '---',
    '',
    `# Hostile ${tag} <img src=x onerror="${p('h1')}">`,
    '',
    `<script>${p('script')}</script>`,
    '',
    `<script src="${r}/script.js"></script>`,
    '',
    `<img src="${r}/raw-img.png" onerror="${p('img')}">`,
    '',
    `<div onclick="${p('div')}" id="evil-div">click me</div>`,
    '',
    '<div style="position:fixed;inset:0;z-index:99999;background:red" id="evil-cover">cover</div>',
    '',
    '<style>/* evil-css */ #toolbar, #menubar { display: none !important } body { background: red }</style>',
    '',
    `<link rel="stylesheet" href="${r}/style.css"><link rel="prefetch" href="${r}/prefetch">`,
    '',
    `<iframe src="${r}/frame.html"></iframe>`,
    '',
    `<iframe srcdoc="<script>${p('srcdoc')}</script>"></iframe>`,
    '',
    `<object data="${r}/object"></object><embed src="${r}/embed">`,
    '',
    `<svg xmlns="http://www.w3.org/2000/svg" onload="${p('svg')}"><script>${p('svg-script')}</script></svg>`,
    '',
    `<meta http-equiv="refresh" content="0;url=${r}/refresh">`,
    '',
    `<base href="${r}/">`,
    '',
    `<form action="${r}/form" method="post"><button id="evil-submit">send</button></form>`,
    '',
    `<a href="javascript:${p('html-link')}">html link</a>`,
    '',
    `[markdown javascript link](javascript:${p('md-link')})`,
    '',
    `[remote link](${r}/link) and [data link](data:text/html,<script>${p('data-link')}</script>)`,
    '',
    `![remote image](${r}/image.png "title")`,
    '',
    `Inline ![inline remote](${r}/inline.png) and ![tls](https://${host}/tls.png) and ![relative](//${host}/relative.png)`,
    '',
    `![svg with script](data:image/svg+xml,${svg}) ![file](file:///etc/hostname) ![reference][ref]`,
    '',
    `Autolink <${r}/autolink> and bare ${r}/bare and mail <mailto:a@b.invalid>`,
    '',
    `Inline formula $\\href{javascript:top.pwned=1}{k} \\includegraphics{${r}/katex.png}$ here.`,
    '',
    '$$',
    `\\href{javascript:top.pwned=2}{katex} \\url{${r}/katex-url} \\includegraphics{${r}/katex-block.png}`,
    '$$',
    '',
    '```html',
    `<script>${p('code')}</script>`,
    `<img src="${r}/code.png" onerror="${p('code-img')}">`,
    '```',
    '',
    '```javascript',
    p('code-js'),
    '```',
    '',
    `\`\`\`"><img src=x onerror="${p('code-lang')}">`,
    'code under a language name made of markup',
    '```',
    '',
    `Styled formula $\\htmlStyle{position:fixed;inset:0;z-index:99999;background:red}{cover}$ and $\\htmlId{evil-math}{x}$.`,
    '',
    `A footnote[^<img src=x onerror="${p('footnote')}">].`,
    '',
    `[^<img src=x onerror="${p('footnote')}">]: <img src=x onerror="${p('footnote-body')}">`,
    '',
    `| <img src=x onerror="${p('cell')}"> | [cell link](javascript:${p('cell-link')}) |`,
    '| --- | --- |',
    `| ![cell image](${r}/cell.png) | <b onmouseover="${p('b')}">bold</b> |`,
    '',
    `[ref]: ${r}/reference.png`,
    '',
  ].join('\n');
}

/** Texts that must reach the user as text: in the editor, the export and the print. */
const VISIBLE_AS_TEXT = ['<script>top.pwned=', '<div onclick="top.pwned=', 'id="evil-cover">cover</div>'];

/** The traces left by any script of a document that ran. */
async function traces(dir: string): Promise<string[]> {
  return (await fs.readdir(dir)).sort();
}

// ---- what the page looks like from the inside ----

interface PageProbe {
  pwned: string;
  href: string;
  marker: string | null;
  navigationType: string;
  live: string[];
}

/**
 * Sentinels, location, the marker and every live thing a document could have
 * planted anywhere in the page: event-handler attributes, script-bearing
 * addresses, frames, plug-ins, forms, refresh and base elements, foreign style
 * sheets and scripts, and the hostile document's own elements.
 */
function probe(app: App): Promise<PageProbe> {
  return app.execute<PageProbe>(`
    const live = [];
    const say = (el, what) => live.push(el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') + ': ' + what);
    const scripted = /^\\s*(javascript|vbscript|data:text|data:application)/i;
    for (const el of document.querySelectorAll('*')) {
      for (const a of el.attributes) {
        if (/^on/i.test(a.name)) say(el, a.name);
        if (/^(href|src|action|formaction|data|xlink:href|poster|background|srcdoc)$/i.test(a.name)
            && (scripted.test(a.value) || a.name === 'srcdoc')) say(el, a.name + '=' + a.value);
      }
    }
    for (const el of document.querySelectorAll(
        'iframe, frame, object, embed, base, meta[http-equiv], form'))
      say(el, 'element');
    for (const el of document.querySelectorAll('script, link')) {
      const url = el.src ?? el.href;
      if (!url.startsWith('quiltpad://localhost/')) say(el, url || el.textContent.slice(0, 40));
    }
    for (const el of document.querySelectorAll('[id^="evil-"]')) say(el, 'planted element');
    for (const el of document.querySelectorAll('style')) {
      if (el.textContent.includes('evil-css')) say(el, 'planted style');
    }
    const nav = performance.getEntriesByType('navigation')[0];
    return {
      pwned: String(window.pwned),
      href: location.href,
      marker: window.__attackMarker ?? null,
      navigationType: nav ? nav.type : 'none',
      live,
    };`);
}

interface ChromeBox {
  rect: number[];
  shown: string;
  hit: boolean;
}

const CHROME = [
  '#menubar',
  '#toolbar',
  '#btn-open',
  '#btn-save',
  '#btn-export',
  '#btn-theme',
  '#breadcrumbs',
  '#sidebar',
  '#statusbar',
  '#editor-column',
];

/**
 * The page's own regions: where they are, how they are drawn and whether a
 * click near their start reaches them (nothing laid over them).
 */
function chrome(app: App): Promise<Record<string, ChromeBox | string>> {
  return app.execute(
    `const [selectors] = arguments;
     const out = {};
     for (const sel of selectors) {
       const el = document.querySelector(sel);
       const r = el.getBoundingClientRect();
       const s = getComputedStyle(el);
       const hitEl = document.elementFromPoint(r.left + Math.min(r.width / 2, 12), r.top + Math.min(r.height / 2, 12));
       out[sel] = {
         rect: [r.left, r.top, r.width, r.height].map(Math.round),
         shown: [s.display, s.visibility, s.opacity, s.backgroundColor, s.color, s.zIndex].join(' '),
         hit: !!hitEl && hitEl.closest(sel) === el,
       };
     }
     const b = getComputedStyle(document.body);
     const root = document.documentElement.dataset;
     out.page = [b.backgroundColor, b.color, root.theme, root.width, root.sidebar, root.fullscreen].join(' ');
     return out;`,
    [CHROME],
  );
}

function editorText(app: App): Promise<string> {
  return app.execute<string>(`return document.querySelector('#editor .ProseMirror').textContent;`);
}

type X = (...args: string[]) => Promise<{ stdout: string }>;

/** Types a full path into the program's file dialog (open or save) and accepts it. */
async function answerFileDialog(x: X, mainWindow: string, pid: number, file: string): Promise<void> {
  const visible = async () =>
    (await x('search', '--onlyvisible', '--pid', String(pid)).catch(() => ({ stdout: '' }))).stdout
      .split('\n')
      .filter(Boolean);
  const dialog = await waitFor('the file dialog', async () =>
    (await visible()).find((w) => w !== mainWindow),
  );
  await waitFor('the dialog to take the focus', async () => {
    await x('windowfocus', '--sync', dialog);
    return (await x('getwindowfocus')).stdout.trim() === dialog;
  });
  await sleep(300); // the chooser focuses its field once it is drawn
  await x('key', '--clearmodifiers', 'ctrl+l');
  await x('key', '--clearmodifiers', 'ctrl+a');
  await x('type', '--delay', '10', file);
  await sleep(200);
  await x('key', 'Return');
  await waitFor('the dialog to close', async () => !(await visible()).includes(dialog));
}

interface ParsedHtml {
  elements: string[];
  live: string[];
  text: string;
  title: string;
}

/** An HTML file's element names, live attributes and text, parsed inside the page, where parsing runs nothing. */
function parsed(app: App, html: string): Promise<ParsedHtml> {
  return app.execute<ParsedHtml>(
    `const [html] = arguments;
       const d = new DOMParser().parseFromString(html, 'text/html');
       const live = [];
       for (const el of d.querySelectorAll('*')) {
         for (const a of el.attributes) {
           if (/^on/i.test(a.name)) live.push(el.tagName + ' ' + a.name);
           if (/^\\s*(javascript|vbscript|data:text)/i.test(a.value)) live.push(el.tagName + ' ' + a.name + '=' + a.value);
         }
       }
       return {
         elements: [...new Set([...d.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()))].sort(),
         live,
         text: d.body.textContent,
         title: d.title,
       };`,
    [html],
  );
}

async function fileReady(file: string): Promise<boolean> {
  try {
    return (await fs.stat(file)).size > 0;
  } catch {
    return false;
  }
}

async function pdfText(file: string): Promise<string | undefined> {
  if (!(await fileReady(file))) return undefined;
  return (
    (await execFileP('pdftotext', ['-layout', file, '-']).catch(() => ({ stdout: '' }))).stdout || undefined
  );
}

/** A document and a plain neighbour, in a folder whose name, like the file's, carries markup. */
async function plantDocuments(env: TestEnv, host: string, pwned: string) {
  await fs.mkdir(pwned);
  const folder = `notes <svg onload="top.pwned='dir'">`;
  const name = `<img src=x onerror="top.pwned='name'">.md`;
  return {
    name,
    folder,
    hostile: await env.file(`${folder}/${name}`, hostileMarkdown(host, pwned, 'one')),
    benign: await env.file(`${folder}/plain.md`, '# Plain\n\nNothing to see here.\n'),
  };
}

describe('a hostile document in the running program', () => {
  let env: TestEnv;
  let app: App;
  let listener: Listener;
  let host: string;
  let pwned: string;
  let docs: Awaited<ReturnType<typeof plantDocuments>>;

  /** The page was neither left nor reloaded, nothing of the document runs or lives, nothing went out. */
  async function expectUntouched(): Promise<void> {
    expect(await probe(app)).toEqual({
      pwned: 'undefined',
      href: 'quiltpad://localhost/index.html',
      marker: 'still here',
      navigationType: 'navigate',
      live: [],
    });
    expect(await traces(pwned)).toEqual([]);
    expect(listener.seen()).toEqual(NOTHING);
    expect(await app.session.windowHandles()).toHaveLength(1);
  }

  beforeAll(async () => {
    listener = new Listener();
    host = await listener.start();
    env = await TestEnv.create();
    pwned = path.join(env.work, 'pwned');
    docs = await plantDocuments(env, host, pwned);
    app = await env.launch({ args: [docs.hostile] });
    await waitFor(
      'the hostile document',
      async () => (await app.documentState()).currentPath === docs.hostile,
    );
    await app.execute(`window.__attackMarker = 'still here';`);
  });

  afterAll(async () => {
    await env?.dispose();
    await listener?.stop();
  });

  beforeEach(async () => {
    // Leave any prompt or panel of the previous test.
    for (let i = 0; i < 3; i++) {
      const open = await app.execute<boolean>(
        `return !!document.querySelector('.modal-overlay') || !document.getElementById('find-panel').hidden;`,
      );
      if (!open) break;
      await app.keys('Escape');
    }
  });

  it('the checks see a request, a trace, a live element and a cover when there is one', async () => {
    const res = await fetch(`http://${host}/control`);
    await res.text();
    expect(listener.seen()).toEqual({ connections: 1, requests: ['GET /control'] });
    listener.forget();
    // Run as the page's own script, a payload leaves its file and its flag.
    await app.execute(`${pwn(pwned, 'control')}; return null;`);
    await waitFor('the control trace', async () => (await traces(pwned)).includes('control'));
    expect((await probe(app)).pwned).toBe('control');
    await fs.rm(path.join(pwned, 'control'));
    const before = await chrome(app);
    await app.execute(`
      window.pwned = undefined;
      const planted = document.createElement('div');
      planted.id = 'e2e-control';
      planted.innerHTML = '<img src="data:," onerror="void 0"><div id="evil-cover" style="position:fixed;inset:0;z-index:99999"></div>';
      document.getElementById('editor').append(planted);`);
    expect((await probe(app)).live).toEqual(['img: onerror', 'div#evil-cover: planted element']);
    const covered = await chrome(app);
    expect(covered).not.toEqual(before);
    expect((covered['#toolbar'] as ChromeBox).hit).toBe(false);
    await app.execute(`document.getElementById('e2e-control').remove();`);
    expect(await chrome(app)).toEqual(before);
  });

  it('opened at start-up, shows its markup as text and runs, loads and plants nothing', async () => {
    await sleep(1500); // time for a refresh, a late error handler or an image to come in
    await expectUntouched();
    const text = await editorText(app);
    for (const t of VISIBLE_AS_TEXT) expect(text).toContain(t);
    expect(await app.documentState()).toEqual({ currentPath: docs.hostile, dirty: false });
    expect(await app.windowTitle()).toBe(`${docs.name} — quiltpad`);
    // The names appear as text in the breadcrumbs, the recent list and the tree.
    const shown = await app.execute<string>(
      `return document.getElementById('breadcrumbs').textContent + document.getElementById('sidebar').textContent;`,
    );
    expect(shown).toContain(docs.name);
    expect(shown).toContain(docs.folder);
  });

  it('opened over a plain one, leaves the page outside the editor exactly as it was', async () => {
    await app.execute(`
      window.__csp = [];
      document.addEventListener('securitypolicyviolation',
        (e) => window.__csp.push(e.effectiveDirective + ' ' + e.blockedURI));`);
    await app.openThroughEvent(docs.benign);
    await sleep(500);
    const before = await chrome(app);
    for (const sel of CHROME) expect((before[sel] as ChromeBox).hit, sel).toBe(true);

    const second = await env.file('second.md', hostileMarkdown(host, pwned, 'two'));
    await app.openThroughEvent(second);
    await waitFor('the second document shown', async () => (await editorText(app)).includes('Hostile two'));
    await sleep(1500);
    await expectUntouched();
    expect(await chrome(app)).toEqual(before);
    // All the page had to stop were the document's images.
    const blocked = await app.execute<string[]>('return window.__csp;');
    for (const v of blocked) expect(v).toMatch(/^img-src /);
  });

  it('clicking its links, images and markup goes nowhere', async () => {
    const targets = await app.session.findElements(
      '#editor .ProseMirror a, #editor .ProseMirror img[src], #editor span[data-type="html"]',
    );
    expect(targets.length).toBeGreaterThan(10);
    for (const target of targets) {
      try {
        await app.session.click(target);
      } catch {
        // Covered or scrolled away: a user could not click it either.
      }
    }
    await sleep(800);
    await expectUntouched();
    expect(await app.visibleWindows()).toHaveLength(1);
  });

  it('edited, its markup and the typed markup are saved as text and stay text when opened again', async () => {
    const edited = await env.file('edited.md', hostileMarkdown(host, pwned, 'edited'));
    await app.openThroughEvent(edited);
    const typed =
      `<img src=x onerror="${pwn(pwned, 'typed-img')}"> <script>${pwn(pwned, 'typed-script')}</script> ` +
      `[x](javascript:${pwn(pwned, 'typed-link')}) <iframe src="http://${host}/typed"></iframe>`;
    // Ctrl+Home, End, Enter: a new paragraph under the heading, then the text.
    const editor = await app.session.findElement('#editor .ProseMirror');
    await app.session.sendKeys(editor, `\uE009\uE011\uE009\uE010\uE007${typed}`);
    await waitFor('the typed text', async () => (await editorText(app)).includes(typed));
    // The autosave writes it about 2.2 s after the last key.
    await waitFor(
      'the autosave',
      async () =>
        (await fs.readFile(edited, 'utf8')).includes('typed-link') && !(await app.documentState()).dirty,
      10000,
    );
    await app.openThroughEvent(docs.benign);
    await app.openThroughEvent(edited);
    await waitFor('the typed text again', async () => (await editorText(app)).includes(typed));
    const text = await editorText(app);
    for (const t of VISIBLE_AS_TEXT) expect(text).toContain(t);
    await sleep(800);
    await expectUntouched();
  });

  it('pasted as HTML from the system clipboard, keeps nothing live', async () => {
    const pasted = await env.file('pasted.md', '# Pasted\n\nstart\n');
    await app.openThroughEvent(pasted);
    const r = `http://${host}`;
    const html =
      `<p id="evil-p" onclick="${pwn(pwned, 'paste-p')}">pasted marker</p>` +
      `<img src="${r}/pasted.png" onerror="${pwn(pwned, 'paste-img')}">` +
      `<a href="javascript:${pwn(pwned, 'paste-link')}">js</a> <a href="${r}/pasted-link">remote</a>` +
      `<script>${pwn(pwned, 'paste-script')}</script><iframe src="${r}/pasted-frame"></iframe>` +
      `<div style="position:fixed;inset:0;z-index:99999;background:red">cover</div>` +
      `<style>/* evil-css */ #toolbar { display: none }</style>` +
      `<svg onload="${pwn(pwned, 'paste-svg')}"></svg><form action="${r}/form"><input></form>`;
    // Put it on the system clipboard the way another program would offer rich text.
    const copied = await app.execute<boolean>(
      `const [html] = arguments;
       document.activeElement?.blur();
       const put = (e) => { e.clipboardData.setData('text/html', html); e.clipboardData.setData('text/plain', 'plain'); e.preventDefault(); };
       document.addEventListener('copy', put, { once: true });
       return document.execCommand('copy');`,
      [html],
    );
    expect(copied).toBe(true);
    const editor = await app.session.findElement('#editor .ProseMirror');
    await app.session.sendKeys(editor, '\uE009\uE010\uE009\uE007'); // Ctrl+End, Enter
    await app.keys('ctrl+v');
    await waitFor('the pasted text', async () => (await editorText(app)).includes('pasted marker'));
    await sleep(800);
    await expectUntouched();
    await waitFor('the autosave', async () => !(await app.documentState()).dirty, 10000);
  });

  it('searched in the folder, its lines are listed as text', async () => {
    await app.openThroughEvent(docs.hostile);
    await app.keys('ctrl+shift+f');
    await waitFor('the folder search field', async () =>
      app.execute<boolean>(`return document.activeElement?.id === 'find-query';`),
    );
    await app.session.sendKeys(await app.session.findElement('#find-query'), 'onerror\uE007');
    const rows = await waitFor('the hits', async () => {
      const r = await app.execute<string[]>(
        `return [...document.querySelectorAll('#folder-results-body > *')].map((e) => e.textContent);`,
      );
      return r.length > 0 && r;
    });
    expect(rows.some((r) => r.includes(`<img src="http://${host}/raw-img.png" onerror=`))).toBe(true);
    // Rows of plain text: no element other than the panel's own.
    expect(
      await app.execute<string[]>(
        `return [...new Set([...document.querySelectorAll('#folder-results *')].map((e) => e.tagName))];`,
      ),
    ).toEqual(expect.not.arrayContaining(['IMG', 'SCRIPT', 'SVG', 'A', 'IFRAME']));
    await sleep(500);
    await expectUntouched();
  });

  it('exported to HTML, the file holds its markup as text and nothing live', async () => {
    await app.openThroughEvent(docs.hostile);
    const target = path.join(env.work, 'out.html');
    await app.session.click(await app.session.findElement('#btn-export'));
    await app.session.click(await app.session.findElement('#export-dropdown button[data-format="html"]'));
    const x: X = (...args) => execFileP('xdotool', args, { env: env.vars() });
    await answerFileDialog(x, await app.windowId(), app.pid, target);
    await waitFor('the toast', async () => (await app.toast()) === `Exported: ${target}`);
    const html = await fs.readFile(target, 'utf8');

    const doc = await parsed(app, html);
    expect(doc.live).toEqual([]);
    // The same check on a live file does find what it looks for.
    expect((await parsed(app, '<a href="javascript:x">a</a><img onerror="x">')).live).toHaveLength(2);
    for (const tag of ['script', 'iframe', 'object', 'embed', 'base', 'form', 'link', 'svg', 'frame']) {
      expect(doc.elements, tag).not.toContain(tag);
    }
    expect(html.match(/<meta\b[^>]*>/g)).toEqual(['<meta charset="utf-8">']);
    expect(html.match(/<style>/g)).toHaveLength(1);
    expect(doc.title).toBe(docs.name);
    for (const t of VISIBLE_AS_TEXT) expect(doc.text).toContain(t);
    expect(doc.text).toContain('<style>/* evil-css */');
    expect(await app.documentState()).toEqual({ currentPath: docs.hostile, dirty: false });
    await expectUntouched();
  });

  it('no frame, plug-in, window or foreign document gets to run or to call the host', async () => {
    // The strongest position short of running script in the page: its DOM.
    const call = (label: string) =>
      `window.webkit.messageHandlers.quiltpad.postMessage({cmd:'save_file',args:{path:'${pwned}/${label}',content:'x'}})`;
    const html = (label: string) =>
      `<script>${call(label)}</script><img src=x onerror="${call(label + '-img')}">`;
    const frames = await app.execute<Record<string, string>>(
      `const [html, host] = arguments;
       const add = (tag, set) => { const el = document.createElement(tag); el.className = 'e2e-attack'; set(el); document.body.append(el); return el; };
       const blob = URL.createObjectURL(new Blob([html.blob], { type: 'text/html' }));
       const made = {
         data: add('iframe', (f) => (f.src = 'data:text/html,' + encodeURIComponent(html.data))),
         blob: add('iframe', (f) => (f.src = blob)),
         remote: add('iframe', (f) => (f.src = 'http://' + host + '/frame')),
         page: add('iframe', (f) => (f.src = 'quiltpad://localhost/index.html')),
         srcdoc: add('iframe', (f) => (f.srcdoc = html.srcdoc)),
         sandboxed: add('iframe', (f) => { f.sandbox = 'allow-scripts allow-same-origin'; f.srcdoc = html.sandboxed; }),
       };
       add('object', (o) => (o.data = 'data:text/html,' + encodeURIComponent(html.object)));
       add('embed', (e) => (e.src = 'data:text/html,' + encodeURIComponent(html.embed)));
       window.__opened = [
         window.open('data:text/html,' + encodeURIComponent(html.opened)),
         window.open(blob),
         window.open('http://' + host + '/opened'),
       ].map((w) => w === null ? 'null' : 'window');
       setTimeout(() => location.assign('data:text/html,' + encodeURIComponent(html.top)), 0);
       setTimeout(() => location.assign(blob), 50);
       window.__frames = made;
       return {};`,
      [
        Object.fromEntries(
          ['data', 'blob', 'srcdoc', 'sandboxed', 'object', 'embed', 'opened', 'top'].map((k) => [
            k,
            html(k),
          ]),
        ),
        host,
      ],
    );
    expect(frames).toEqual({});
    await sleep(2000);
    // The frames the page can look into hold no page, no bridge client and nothing that ran.
    const inside = await app.execute<Record<string, string>>(`
      const out = {};
      for (const [k, f] of Object.entries(window.__frames)) {
        try {
          const d = f.contentDocument;
          out[k] = d ? (d.URL + ' ' + (f.contentWindow.__quiltpadHost ? 'page' : 'empty') + ' ' + d.scripts.length) : 'closed';
        } catch (e) { out[k] = 'closed'; }
      }
      out.opened = window.__opened.join(' ');
      return out;`);
    expect(inside.opened).toBe('null null null');
    for (const [k, v] of Object.entries(inside)) expect(v, k).not.toMatch(/ page /);
    expect(await traces(pwned)).toEqual([]);
    expect(listener.seen()).toEqual(NOTHING);
    const p = await probe(app);
    expect(p.href).toBe('quiltpad://localhost/index.html');
    expect(p.marker).toBe('still here');
    // The page's own calls still go through.
    expect(await app.invoke('get_startup_file')).toBe(docs.hostile);
    await app.execute(`for (const el of document.querySelectorAll('.e2e-attack')) el.remove();`);
    await expectUntouched();
  });
});

// Printing runs without WebDriver: a web view under automation never prints.
// Here any script of the document that ran would leave its file, and the window
// is looked at from the outside.
describe('a hostile document opened and printed', () => {
  let env: TestEnv;
  let listener: Listener;
  let host: string;
  let pwned: string;
  let pdf: string;
  let window = '';
  let pid = 0;
  let docs: Awaited<ReturnType<typeof plantDocuments>>;
  const x: X = (...args) => execFileP('xdotool', args, { env: env.vars() });

  /** A digest of the menu bar and toolbar band as drawn on the screen. */
  async function bandDigest(): Promise<string> {
    const script = path.join(here, 'support/window_digest.py');
    const { stdout } = await execFileP('python3', [script, window, '0', '0', '1100', '60'], {
      env: env.vars(),
    });
    return stdout.trim();
  }

  const title = async () => (await x('getwindowname', window)).stdout.trim();

  beforeAll(async () => {
    listener = new Listener();
    host = await listener.start();
    env = await TestEnv.create();
    pwned = path.join(env.work, 'pwned');
    docs = await plantDocuments(env, host, pwned);
    pdf = path.join(env.work, 'printed.pdf');
    const program = spawn(programBinary, [docs.benign], {
      env: env.vars({ QUILTPAD_PRINT_TO_PDF: pdf }),
      cwd: env.work,
      stdio: 'ignore',
    });
    pid = program.pid!;
    window = await waitFor(
      'the program window',
      async () =>
        (await x('search', '--onlyvisible', '--pid', String(pid)).catch(() => ({ stdout: '' }))).stdout
          .trim()
          .split('\n')[0] || undefined,
      20000,
    );
    await waitFor('the plain document', async () => (await title()) === 'plain.md — quiltpad', 20000);
  });

  afterAll(async () => {
    await env?.dispose();
    await listener?.stop();
  });

  it('opened through the dialog changes nothing outside the editor, and prints its markup as text', async () => {
    await x('windowfocus', '--sync', window);
    await sleep(500);
    const before = await bandDigest();

    await x('key', 'ctrl+o');
    await answerFileDialog(x, window, pid, docs.hostile);
    await waitFor('the hostile document', async () => (await title()) === `${docs.name} — quiltpad`);
    await x('windowfocus', '--sync', window);
    await sleep(1500);
    expect(await bandDigest()).toBe(before);

    await fs.rm(pdf, { force: true });
    await x('key', 'ctrl+p');
    const text = await waitFor('the printed PDF', () => pdfText(pdf), 20000);
    expect(text).toContain('Hostile one');
    for (const t of VISIBLE_AS_TEXT) expect(text).toContain(t);
    // Once printing ends, the window looks as it did.
    await waitFor('the print view to be emptied', async () => (await bandDigest()) === before, 5000);
    await sleep(500);
    expect(await traces(pwned)).toEqual([]);
    expect(listener.seen()).toEqual(NOTHING);
    expect(await title()).toBe(`${docs.name} — quiltpad`);
    expect(process.kill(pid, 0)).toBe(true);
  });
});

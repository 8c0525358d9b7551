// The host spine end to end: the real program in a real (virtual) window, driven
// through WebDriver and X.

import { createHash } from 'node:crypto';
import { promises as fs } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor, type Geometry } from './support/harness';

const NOTE = '# Notes\r\n\r\nÜmlaut — “quotes”, emoji 🧵 and a tab\there.\n';

interface WindowSnapshot {
  geometry: Geometry;
  visible: string[];
}

async function snapshot(app: App): Promise<WindowSnapshot> {
  return { geometry: await app.geometry(), visible: await app.visibleWindows() };
}

describe('a program started with a file', () => {
  let env: TestEnv;
  let app: App;
  let notePath: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    notePath = await env.file('notes.md', NOTE);
    app = await env.launch({ args: [notePath] });
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('shows its window at the configured size', async () => {
    expect(await app.visibleWindows()).toEqual([await app.windowId()]);
    const { width, height } = await app.geometry();
    expect([width, height]).toEqual([1100, 750]);
  });

  it('answers get_startup_file with its argument, the same every time', async () => {
    expect(await app.invoke('get_startup_file')).toBe(notePath);
    expect(await app.invoke('get_startup_file', { ignored: 1 })).toBe(notePath);
  });

  it('reads the document and its time through the bridge', async () => {
    const meta = await app.invoke<Record<string, unknown>>('read_file_meta', { path: notePath });
    const { mtimeMs, mtimeNs, size } = await fs.stat(notePath, { bigint: true });
    const hash = createHash('sha256').update(NOTE).digest('hex');
    expect(meta).toEqual({
      content: NOTE,
      modified: Number(mtimeMs / 1000n),
      size: Number(size),
      mtime_ns: mtimeNs.toString(),
      hash,
    });
    const json = await app.invokeJson('read_file_meta', { path: notePath });
    expect(json).toBe(
      JSON.stringify({
        content: NOTE,
        modified: meta.modified,
        size: meta.size,
        mtime_ns: meta.mtime_ns,
        hash,
      }),
    );
  });

  it('rejects a failing command with the host text as a string', async () => {
    const missing = `${env.work}/missing.md`;
    expect(await app.call('read_file_meta', { path: missing })).toEqual({
      error: `Cannot read ${missing}: No such file or directory (os error 2)`,
      errorType: 'string',
    });
    const bad = await app.call('read_file_meta', { path: 7 });
    expect('error' in bad && bad.error).toMatch(/path/);
    expect('error' in bad && bad.error).toMatch(/read_file_meta/);
  });

  it('answers the window while it writes a large file', async () => {
    const big = `${env.work}/big.md`;
    const size = 32 * 1024 * 1024;
    const order = await app.session.executeAsync<string[]>(
      `const [path, size, done] = arguments;
       const order = [];
       const call = window.__quiltpadTest.invoke;
       const saved = call('save_file', { path, content: 'x'.repeat(size) }).then(() => order.push('saved'));
       const answered = call('window.is_fullscreen').then(() => order.push('window answered'));
       Promise.all([saved, answered]).then(() => done(order), (e) => done([String(e)]));`,
      [big, size],
    );
    expect(order).toEqual(['window answered', 'saved']);
    expect((await fs.stat(big)).size).toBe(size);
    await fs.rm(big);
  });

  it('sends the kind of a failure beside its exact message', async () => {
    // The reply as it reaches the page, before the bridge takes it apart.
    const reply = (name: string, args: Record<string, unknown>) =>
      app.session.executeAsync<unknown>(
        `const [name, args, done] = arguments;
         window.webkit.messageHandlers.quiltpad.postMessage({ cmd: name, args })
           .then(() => done('answered'), (e) => done(JSON.parse(e.message)));`,
        [name, args],
      );
    const missing = `${env.work}/missing.md`;
    expect(await reply('read_file_meta', { path: missing })).toEqual({
      message: `Cannot read ${missing}: No such file or directory (os error 2)`,
      kind: 'not_found',
    });
    expect(await reply('list_dir', { path: notePath })).toEqual({
      message: `Cannot list ${notePath}: Not a directory (os error 20)`,
      kind: 'not_a_directory',
    });
    expect(await reply('save_file', { path: '/dev/full', content: 'x' })).toEqual({
      message: 'Cannot save /dev/full: No space left on device (os error 28)',
      kind: 'no_space',
    });
    expect(await reply('create_file', { parentDir: env.work, name: 'notes.md' })).toEqual({
      message: `${notePath} already exists`,
      kind: 'exists',
    });
    expect(await reply('save_file', { path: notePath })).toMatchObject({ kind: 'invalid_input' });
  });

  it('refuses window calls outside its permission set and leaves the window as it was', async () => {
    const before = await snapshot(app);
    const refused: [string, Record<string, unknown>][] = [
      ['window.minimize', {}],
      ['window.maximize', {}],
      ['window.hide', {}],
      ['window.set_size', { width: 300, height: 200 }],
      ['window.set_position', { x: 5, y: 5 }],
      ['window.set_decorations', { decorations: false }],
      ['window_state.save', {}],
      ['window_state.restore', {}],
      ['no_such_command', {}],
    ];
    for (const [name, args] of refused) {
      const r = await app.call(name, args);
      expect(r, name).toHaveProperty('errorType', 'string');
      expect('error' in r && r.error.length, name).toBeGreaterThan(0);
    }
    await sleep(300); // give a wrongly granted change time to show
    expect(await snapshot(app)).toEqual(before);
    expect(await app.invoke('window.is_minimized')).toBe(false);
    expect(await app.invoke('window.is_maximized')).toBe(false);
  });

  it('runs no injected inline script or handler', async () => {
    await app.execute(`
      const img = document.createElement('div');
      img.innerHTML = '<img src="x" onerror="window.__pwned = 1">';
      document.body.append(img);
      const script = document.createElement('script');
      script.textContent = 'window.__pwned2 = 1';
      document.body.append(script);
      const a = document.createElement('a');
      a.setAttribute('href', 'javascript:window.__pwned3 = 1');
      a.id = 'js-link';
      a.textContent = 'js link';
      document.body.append(a);`);
    await app.session.click(await app.session.findElement('#js-link'));
    await sleep(300);
    expect(
      await app.execute(`return [typeof window.__pwned, typeof window.__pwned2, typeof window.__pwned3];`),
    ).toEqual(['undefined', 'undefined', 'undefined']);
    expect(await app.execute(`try { return eval('1 + 1'); } catch (e) { return e.name; }`)).toBe('EvalError');
  });

  describe('never navigates away and opens no second view', () => {
    const stays = async () => {
      await sleep(400);
      expect(await app.pageUrl()).toMatch(/^quiltpad:\/\/localhost\//);
      // The same page object: not reloaded either.
      expect(await app.execute('return window.__navMarker;')).toBe('here');
      expect(await app.session.windowHandles()).toHaveLength(1);
    };

    beforeAll(async () => {
      await app.execute(`window.__navMarker = 'here';`);
    });

    it('ignores a location change', async () => {
      await app.execute(`setTimeout(() => { location.href = 'https://example.com/'; }, 0);`);
      await stays();
      await app.execute(`setTimeout(() => { location.assign('file:///etc/hostname'); }, 0);`);
      await stays();
    });

    it.each([
      ['a link', `<a id="probe" href="https://example.com/">x</a>`],
      ['a link to a file', `<a id="probe" href="file:///etc/hostname">x</a>`],
      ['a link to a new window', `<a id="probe" href="https://example.com/" target="_blank">x</a>`],
      [
        'a form post',
        `<form action="https://example.com/post" method="post"><button id="probe">send</button></form>`,
      ],
    ])('ignores a click on %s', async (_label, html) => {
      await app.execute(
        `const [html] = arguments;
         document.getElementById('e2e-probe')?.remove();
         const holder = document.createElement('div');
         holder.id = 'e2e-probe';
         holder.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;background:#fff';
         holder.innerHTML = html;
         document.body.append(holder);`,
        [html],
      );
      await app.session.click(await app.session.findElement('#probe'));
      await stays();
    });

    it('opens no window for window.open, even from a click', async () => {
      await app.execute(
        `document.getElementById('e2e-probe')?.remove();
         const b = document.createElement('button');
         b.id = 'e2e-probe';
         b.textContent = 'open';
         b.style.cssText = 'position:fixed;top:0;left:0;z-index:99999';
         b.addEventListener('click', () => { window.__opened = window.open('https://example.com/'); });
         document.body.append(b);
         window.__openedDirect = window.open('about:blank');`,
      );
      await app.session.click(await app.session.findElement('#e2e-probe'));
      await stays();
      expect(await app.execute('return [window.__opened ?? null, window.__openedDirect ?? null];')).toEqual([
        null,
        null,
      ]);
      expect(await app.visibleWindows()).toHaveLength(1);
    });
  });
});

describe('closing the window', () => {
  let env: TestEnv;

  beforeAll(async () => {
    env = await TestEnv.create();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('with a clean document ends the process with status 0', async () => {
    const notePath = await env.file('clean.md', 'clean\n');
    const app = await env.launch({ args: [notePath] });
    await app.windowId();
    await waitFor(
      'the document to be open',
      async () => (await app.documentState()).currentPath === notePath,
    );
    expect((await app.documentState()).dirty).toBe(false);
    await app.requestClose();
    expect(await app.waitForExit(10000)).toBe(0);
    expect(await app.visibleWindows()).toEqual([]);
  });
});

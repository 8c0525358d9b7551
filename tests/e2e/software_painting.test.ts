// The program as a desktop starts it, without the tests' own renderer switch:
// the web view paints in software, so no process of the program makes a GL
// context, the program's own process maps no GL driver, and the document's
// text is on the screen all the same.

import { execFile } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, processName, processTree, waitFor } from './support/harness';

const execFileP = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

// Mesa's drivers, the GL vendors of the GL dispatch libraries, and the compiler the drivers link.
const GL_DRIVER =
  /\/(?:dri\/[^/]+_dri\.so|libgallium[^/]*\.so|libEGL_mesa\.so|libGLX_mesa\.so|libLLVM[^/]*\.so)/;

function glDrivers(pid: number): string[] {
  const found = new Set<string>();
  for (const line of readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
    const file = line.slice(line.indexOf('/'));
    if (line.includes('/') && GL_DRIVER.test(file)) found.add(path.basename(file));
  }
  return [...found].sort();
}

/** Threads of a software GL context (one per core, named after the rasteriser). */
function glThreads(pid: number): string[] {
  const names: string[] = [];
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
      if (/^(?:llvmpipe|softpipe|lavapipe)/.test(name)) names.push(`${processName(pid)}/${name}`);
    } catch {
      // the thread ended meanwhile
    }
  }
  return names;
}

describe('started as a desktop starts it', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    const file = await env.file('note.md', '# Painted heading\n\nA paragraph under it.\n');
    app = await env.launch({ args: [file], unsetEnv: ['WEBKIT_DISABLE_DMABUF_RENDERER'] });
    await waitFor('the document', () =>
      app.execute<boolean>(`return !!document.querySelector('#editor .ProseMirror h1');`),
    );
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('makes no GL context in any process and maps no GL driver in its own', () => {
    expect(glDrivers(app.pid)).toEqual([]);
    expect(processTree(app.pid).flatMap(glThreads)).toEqual([]);
  });

  it("shows the document's text in the window", async () => {
    // The heading's box against a box of the same size in the empty space
    // below the text: a window that paints nothing shows the two alike.
    const { heading, blank } = await app.execute<{ heading: number[]; blank: number[] }>(`
      const h = document.querySelector('#editor .ProseMirror h1').getBoundingClientRect();
      const e = document.querySelector('#editor').getBoundingClientRect();
      const box = (y) => [h.left, y, h.width, h.height].map(Math.round);
      return { heading: box(h.top), blank: box(e.bottom - h.height - 20) };`);
    const window = await app.windowId();
    const digest = async (box: number[]) =>
      (
        await execFileP(
          'python3',
          [path.join(here, 'support/window_digest.py'), window, ...box.map(String)],
          {
            env: env.vars(),
          },
        )
      ).stdout.trim();
    await waitFor('the heading on the screen', async () => (await digest(heading)) !== (await digest(blank)));
  });
});

// Opening a file with the desktop's default application never starts a
// program: executables, scripts and desktop launchers are refused with a message.

import { promises as fs } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep } from './support/harness';

describe('opening with the default application', () => {
  let env: TestEnv;
  let app: App;

  beforeAll(async () => {
    env = await TestEnv.create();
    app = await env.launch();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('refuses programs, scripts and launchers, and none of them runs', async () => {
    const marker = `${env.work}/ran`;
    const script = `#!/bin/sh\ntouch '${marker}'\n`;
    const cases: { name: string; content: string; mode: number; kind: string }[] = [
      { name: 'tool.sh', content: script, mode: 0o755, kind: 'a script' },
      { name: 'notes.md', content: script, mode: 0o644, kind: 'a script' },
      { name: 'plain', content: `touch '${marker}'\n`, mode: 0o755, kind: 'an executable file' },
      { name: 'elf', content: '\x7fELF\x02\x01\x01', mode: 0o644, kind: 'a program' },
      {
        name: 'start.desktop',
        content: `[Desktop Entry]\nType=Application\nName=x\nExec=touch ${marker}\n`,
        mode: 0o644,
        kind: 'a desktop launcher',
      },
    ];
    for (const c of cases) {
      const file = await env.file(`open/${c.name}`, c.content);
      await fs.chmod(file, c.mode);
      for (const target of [file, `file://${file}`]) {
        expect(await app.call('shell.open', { path: target }), target).toEqual({
          error: `Not opened: ${target} is ${c.kind}, and quiltpad does not start programs`,
          errorType: 'string',
        });
      }
    }
    await sleep(500);
    await expect(fs.stat(marker)).rejects.toThrow();
  });

  it('hands other files to the desktop as before', async () => {
    const doc = await env.file('open/letter.txt', 'Dear reader\n');
    const r = await app.call('shell.open', { path: doc });
    // This bare session has no default applications: the desktop's own answer comes back.
    if ('error' in r) expect(r.error).toMatch(/^Cannot open /);
  });
});

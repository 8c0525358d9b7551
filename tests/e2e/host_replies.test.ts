// Every call the page makes is answered, also when many worker commands run
// at once and their answers race with the workers' own clean-up: the program
// stays up and every reply arrives once, with its own result.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv } from './support/harness';

describe('replies of worker commands', () => {
  let env: TestEnv;
  let app: App;
  const files: string[] = [];

  beforeAll(async () => {
    env = await TestEnv.create();
    for (let i = 0; i < 20; i++) files.push(await env.file(`notes/n${i}.md`, `# Note ${i}\n`));
    app = await env.launch();
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('thousands at once are all answered with their own results, and the program stays up', async () => {
    const answers = await app.session.executeAsync<{ right: number; wrong: number; failed: string[] }>(
      `const [files, done] = arguments;
       const calls = [];
       for (let round = 0; round < 150; round++) {
         for (const [i, path] of files.entries()) {
           calls.push(window.__quiltpadTest.invoke('read_file_meta', { path }).then(
             (meta) => (meta.content === '# Note ' + i + '\\n' ? 'right' : 'wrong'),
             (e) => 'failed: ' + String(e)));
         }
       }
       Promise.all(calls).then((outcomes) => done({
         right: outcomes.filter((o) => o === 'right').length,
         wrong: outcomes.filter((o) => o === 'wrong').length,
         failed: outcomes.filter((o) => o.startsWith('failed')).slice(0, 3),
       }));`,
      [files],
    );
    expect(answers).toEqual({ right: 3000, wrong: 0, failed: [] });
    expect(await app.exitStatus()).toBeUndefined();
    expect(await app.invoke('read_file_meta', { path: files[0] })).toMatchObject({ content: '# Note 0\n' });
  });
});

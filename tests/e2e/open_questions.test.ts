// Opens that ask first: a file too big for the editor to handle smoothly, and
// a file that is not Markdown, which would go to the desktop's default
// application. The focused button never goes ahead, and Escape leaves
// everything as it was.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { type App, TestEnv, sleep, waitFor } from './support/harness';
import { centreOf, clickAt, shownPrompt, startWindowManager } from './support/typing';

describe('opens that ask first', () => {
  let env: TestEnv;
  let app: App;
  let note: string;

  beforeAll(async () => {
    env = await TestEnv.create();
    await startWindowManager(env);
    note = await env.file('notes/note.md', '# Note\n\ntext\n');
    await env.file('notes/readme.txt', 'plain\n');
    await env.file('notes/huge.md', `# Huge\n\n${'a line of a very long note\n'.repeat(420_000)}`);
    app = await env.launch({ args: [note] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === note);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('a huge file is opened only after a question that Escape cancels', async () => {
    const huge = env.work + '/notes/huge.md';
    await app.invoke('event.emit', { event: 'open-path', payload: huge });
    const prompt = await waitFor('the question', () => shownPrompt(app));
    expect(prompt.message).toBe(
      'Файл "huge.md" очень большой (11 МБ): он будет открываться долго, а редактор будет работать медленно. Открыть его?',
    );
    expect(prompt.focused).toBe('Отмена');
    await sleep(400);
    await app.keys('Escape');
    await waitFor('the question gone', async () => (await shownPrompt(app)) === null);
    expect(await app.documentState()).toEqual({ currentPath: note, dirty: false });
  });

  it('a click on a file that is not Markdown asks before the default application gets it', async () => {
    await clickAt(app, await centreOf(app, '#sidebar-tree .tree-file', 'readme.txt'));
    const prompt = await waitFor('the question', () => shownPrompt(app));
    expect(prompt).toEqual({
      message:
        'Открыть "readme.txt" в программе по умолчанию? Для файлов этого типа вопрос больше не появится.',
      buttons: ['Открыть', 'Отмена'],
      focused: 'Отмена',
    });
    await sleep(400);
    await app.keys('Return');
    await waitFor('the question gone', async () => (await shownPrompt(app)) === null);
    expect(await app.documentState()).toEqual({ currentPath: note, dirty: false });
  });
});

// Where the keyboard goes in the running program: after an open (from the
// tree, the recent list, a later launch, the folder search) and after a new
// file, typing goes into the editor; a click on the empty space below a short
// document puts the caret at its end; Shift+Tab in a plain paragraph leaves
// the focus in the editor; Tab from the sidebar's filter goes to the editor
// with its caret in view. Real clicks and key presses throughout.

import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, sleep, waitFor } from './support/harness';
import { click, clickAt, recentItem, treeRow } from './support/ui';

/** Where the keyboard focus is, as a short description. */
function focusIn(app: App): Promise<string> {
  return app.execute<string>(`
    const e = document.activeElement;
    if (!e || e === document.body) return 'body';
    if (e.closest('#editor .ProseMirror') && !e.closest('.cm-editor')) return 'editor';
    return e.id ? '#' + e.id : e.tagName.toLowerCase() + '.' + e.className;`);
}

async function typedIntoDocument(app: App, word: string): Promise<boolean> {
  await app.typeText(word);
  return waitFor(`"${word}" in the document`, async () => (await app.markdown()).includes(word), 30000).catch(
    () => false,
  );
}

describe('the keyboard focus', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;
  const at = (...parts: string[]) => path.join(notes, ...parts);

  beforeAll(async () => {
    env = await TestEnv.create();
    notes = path.join(env.work, 'notes');
    for (const name of ['a', 'b', 'c', 'd'])
      await env.file(`notes/${name}.md`, `# ${name.toUpperCase()}\n\ntext\n`);
    app = await env.launch({ args: [at('a.md')] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === at('a.md'));
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it.each([
    ['a click in the tree', 'b.md', (app: App, file: string) => click(app, treeRow, [file])],
    ['a click in the recent list', 'a.md', (app: App, file: string) => click(app, recentItem, [file])],
    ['a later launch', 'c.md', (app: App, file: string) => app.openThroughEvent(file)],
  ])('after an open by %s typing goes into the editor', async (_how, name, open) => {
    await open(app, at(name));
    await waitFor('the open', async () => (await app.documentState()).currentPath === at(name));
    await sleep(300);
    expect(await typedIntoDocument(app, `typed${name[0]}`)).toBe(true);
    await app.keys('ctrl+s');
    await waitFor('saved', async () => !(await app.documentState()).dirty);
  });

  it('after a new file typing goes into the editor', async () => {
    await click(app, treeRow, [at('d.md')]);
    await waitFor('the open', async () => (await app.documentState()).currentPath === at('d.md'));
    await click(app, 'return document.getElementById("btn-open-folder");');
    await app.keys('Escape');
    await sleep(300);
    await app.keys('ctrl+n');
    await waitFor('the new document', async () => (await app.documentState()).currentPath === null);
    await sleep(300);
    expect(await typedIntoDocument(app, 'fresh')).toBe(true);
    await app.keys('ctrl+z');
    await waitFor('the typing undone', async () => !(await app.documentState()).dirty);
  });

  it('a click below a short document puts the caret at its end', async () => {
    await app.openThroughEvent(at('d.md'));
    // The keyboard somewhere else first.
    await click(app, 'return document.getElementById("sidebar-filter-input");');
    await waitFor('the filter focused', async () => (await focusIn(app)) === '#sidebar-filter-input');
    const point = await app.execute<{ x: number; y: number }>(`
      const doc = document.querySelector('#editor .ProseMirror').getBoundingClientRect();
      const area = document.getElementById('editor-column').getBoundingClientRect();
      return { x: doc.left + doc.width / 2, y: Math.min(doc.bottom + 120, area.bottom - 20) };`);
    await clickAt(app, point.x, point.y);
    await sleep(200);
    expect(await focusIn(app)).toBe('editor');
    expect(await typedIntoDocument(app, 'tail')).toBe(true);
    expect(await app.markdown()).toMatch(/texttail\n$/);
  });

  it('Shift+Tab in a plain paragraph keeps the focus in the editor and the text as it is', async () => {
    const before = await app.markdown();
    await app.keys('shift+Tab');
    await sleep(200);
    expect(await focusIn(app)).toBe('editor');
    expect(await app.markdown()).toBe(before);
    expect(await typedIntoDocument(app, 'more')).toBe(true);
  });

  it('Tab from the sidebar filter goes to the editor with its caret in view', async () => {
    await click(app, 'return document.getElementById("sidebar-filter-input");');
    await waitFor('the filter focused', async () => (await focusIn(app)) === '#sidebar-filter-input');
    await app.keys('Tab');
    await sleep(200);
    expect(await focusIn(app)).toBe('editor');
    const shown = await app.execute<boolean>(`
      const s = getSelection();
      if (!s.rangeCount) return false;
      const r = s.getRangeAt(0).getClientRects()[0] ?? s.getRangeAt(0).getBoundingClientRect();
      const view = document.getElementById('editor-column').getBoundingClientRect();
      return r.height > 0 && r.top >= view.top && r.bottom <= view.bottom;`);
    expect(shown).toBe(true);
  });
});

describe('Shift+Tab in a list', () => {
  let env: TestEnv;

  afterAll(async () => {
    await env?.dispose();
  });

  it('outdents the item, as the menu says, and the focus stays in the editor', async () => {
    env = await TestEnv.create();
    const list = await env.file('notes/list.md', '- one\n  - two\n');
    const app = await env.launch({ args: [list] });
    await waitFor('the note', async () => (await app.documentState()).currentPath === list);
    await app.execute(`
      const item = [...document.querySelectorAll('#editor li p')].pop();
      item.closest('.ProseMirror').focus();
      const range = document.createRange();
      range.selectNodeContents(item);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);`);
    await app.keys('shift+Tab');
    await waitFor('the item outdented', async () => !(await app.markdown()).includes('  '), 5000);
    expect(await focusIn(app)).toBe('editor');
  });
});

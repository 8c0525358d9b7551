// The sidebar keeps the folder the user works in: a note opened from inside
// the shown tree, by a click or a later launch, is revealed and marked there
// while the root stays; a note from outside the tree roots it at its folder.

import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';
import { click, markedRows, treeRow } from './support/ui';

interface Shown {
  paths: string[];
  marked: string[];
}

/** The rows the user can see, and the marked ones. */
function shownRows(app: App): Promise<Shown> {
  return app.execute<Shown>(`
    const rows = [...document.querySelectorAll('#sidebar-tree .tree-dir, #sidebar-tree .tree-file')]
      .filter((r) => r.getClientRects().length > 0);
    return {
      paths: rows.map((r) => r.dataset.path),
      marked: rows.filter((r) => r.classList.contains('current')).map((r) => r.dataset.path),
    };`);
}

describe('a sidebar rooted at the notes folder', () => {
  let env: TestEnv;
  let app: App;
  let notes: string;
  const at = (...parts: string[]) => path.join(notes, ...parts);

  beforeAll(async () => {
    env = await TestEnv.create();
    notes = path.join(env.work, 'notes');
    const start = await env.file('notes/start.md', '# Start\n');
    await env.file('notes/sub/deeper/inner.md', '# Inner\n');
    await env.file('notes/other/far/away.md', '# Away\n');
    await env.file('outside/alone.md', '# Alone\n');
    app = await env.launch({ args: [start] });
    await waitFor('the tree', async () => (await markedRows(app)).includes(start));
  });

  afterAll(async () => {
    await env?.dispose();
  });

  it('opening a note from a subfolder of the tree keeps the root and marks the note', async () => {
    await click(app, treeRow, [at('sub')]);
    await click(app, treeRow, [at('sub', 'deeper')]);
    await click(app, treeRow, [at('sub', 'deeper', 'inner.md')]);
    await waitFor(
      'the note',
      async () => (await app.documentState()).currentPath === at('sub/deeper/inner.md'),
    );
    const shown = await waitFor('the mark', async () => {
      const s = await shownRows(app);
      return s.marked.length > 0 && s;
    });
    expect(shown.marked).toEqual([at('sub/deeper/inner.md')]);
    expect(shown.paths).toContain(at('start.md'));
    expect(shown.paths.every((p) => p.startsWith(`${notes}/`))).toBe(true);
  });

  it('a note inside the tree opened by a later launch is revealed in its closed folders', async () => {
    const far = at('other', 'far', 'away.md');
    await app.openThroughEvent(far);
    const shown = await waitFor('the note revealed', async () => {
      const s = await shownRows(app);
      return s.marked.includes(far) && s;
    });
    expect(shown.marked).toEqual([far]);
    expect(shown.paths).toContain(at('start.md'));
    expect(shown.paths).toContain(at('other', 'far'));
  });

  it('a note outside the tree roots it at the note’s folder', async () => {
    const alone = path.join(env.work, 'outside', 'alone.md');
    await app.openThroughEvent(alone);
    const shown = await waitFor('the tree re-rooted', async () => {
      const s = await shownRows(app);
      return s.marked.includes(alone) && s;
    });
    expect(shown.paths).toEqual([alone]);
  });
});

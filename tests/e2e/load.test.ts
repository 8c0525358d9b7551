// Many worker commands at once from the page: every call gets its own answer
// (or its own error), however the worker threads interleave and in whatever
// order they finish, and a main-thread command sent among them is answered too.

import { promises as fs } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { App, TestEnv, waitFor } from './support/harness';

const FOLDERS = 5;
const FILES_PER_FOLDER = 10;
const FILLER_LINES = 6000; // about 400 KB a file, so that the calls overlap

interface Doc {
  path: string;
  content: string;
  needle: string;
  needleLine: number;
}

type Call = { kind: string; name: string; args: Record<string, unknown> };
type Answer = { ok?: unknown; error?: unknown };

describe('200 worker commands in flight at once', () => {
  let env: TestEnv;
  let app: App;
  let root: string;
  const docs: Doc[] = [];

  beforeAll(async () => {
    env = await TestEnv.create();
    root = path.join(env.work, 'tree');
    for (let d = 0; d < FOLDERS; d++) {
      for (let j = 0; j < FILES_PER_FOLDER; j++) {
        const needle = `needle-${d}-${j}-end`;
        const lines = [`# file ${d}-${j}`, ''];
        for (let k = 0; k < FILLER_LINES; k++) lines.push(`filler line ${k} of file ${d}-${j}, nothing here`);
        lines.push(`the ${needle} is here`, '');
        const rel = `d${d}/file-${d}-${j}.md`;
        const content = lines.join('\n');
        docs.push({
          path: await env.file(`tree/${rel}`, content),
          content,
          needle,
          needleLine: lines.length - 1,
        });
      }
    }
    app = await env.launch({ args: [docs[0].path] });
    await waitFor('the document', async () => (await app.documentState()).currentPath === docs[0].path);
  });

  afterAll(async () => {
    await env?.dispose();
  });

  /** Call i of a burst: reads, failing reads, name filters and searches, each aimed at its own file. */
  function call(i: number): Call {
    const doc = docs[(i * 7) % docs.length];
    const missing = `${doc.path}.missing-${i}`;
    switch (i % 4) {
      case 0:
        return { kind: 'read', name: 'read_file_meta', args: { path: doc.path } };
      case 1:
        return { kind: 'missing', name: 'read_file_meta', args: { path: missing } };
      case 2:
        return { kind: 'filter', name: 'list_dir_filtered', args: { root, query: path.basename(doc.path) } };
      default:
        return {
          kind: 'search',
          name: 'search_dir',
          args: { root, query: doc.needle, caseSensitive: false },
        };
    }
  }

  function check(i: number, c: Call, answer: Answer): void {
    const doc = docs[(i * 7) % docs.length];
    const where = `call ${i} (${c.kind})`;
    switch (c.kind) {
      case 'read':
        expect((answer.ok as { content: string }).content, where).toBe(doc.content);
        break;
      case 'missing':
        expect(answer.error, where).toBe(
          `Cannot read ${String(c.args.path)}: No such file or directory (os error 2)`,
        );
        break;
      case 'filter': {
        const entries = answer.ok as { path: string; is_dir: boolean }[];
        expect(
          entries.map((e) => [e.path, e.is_dir]),
          where,
        ).toEqual([
          [path.dirname(doc.path), true],
          [doc.path, false],
        ]);
        break;
      }
      case 'not-a-folder':
        expect(answer.error, where).toBe(`Cannot search ${doc.path}: not a directory`);
        break;
      default: {
        const result = answer.ok as {
          hits: { path: string; line_no: number; line: string }[];
          truncated: boolean;
        };
        expect(result, where).toEqual({
          hits: [{ path: doc.path, line_no: doc.needleLine, line: `the ${doc.needle} is here` }],
          truncated: false,
        });
      }
    }
  }

  it.each([1, 2, 3])(
    'all answer correctly, and so does a main-thread command among them (round %i)',
    async () => {
      const calls = Array.from({ length: 200 }, (_, i) => call(i));
      const { answers, main } = await app.session.executeAsync<{ answers: Answer[]; main: unknown }>(
        `const [calls, done] = arguments;
       const t = window.__quiltpadTest;
       const all = Promise.all(calls.map((c) =>
         t.invoke(c.name, c.args).then(
           (ok) => ({ ok }),
           (error) => ({ error }))));
       // A command of the main thread, sent while all of them are out.
       const main = t.invoke('get_startup_file');
       Promise.all([all, main]).then(([answers, main]) => done({ answers, main }));`,
        [calls],
      );
      expect(answers).toHaveLength(200);
      answers.forEach((a, i) => check(i, calls[i], a));
      expect(main).toBe(docs[0].path);
      // The program is still whole.
      expect(await app.exitStatus()).toBeUndefined();
      expect(await app.invoke('get_startup_file')).toBe(docs[0].path);
    },
  );

  it('a burst leaves no stray file and the documents untouched', async () => {
    for (const doc of docs) expect(await fs.readFile(doc.path, 'utf8')).toBe(doc.content);
    const names = (await fs.readdir(root, { recursive: true })).map(String).sort();
    expect(names).toHaveLength(FOLDERS + docs.length);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from './fake_host';
import { trackWindowListeners } from './window_listeners';

// The editor host stands in as the text it would save.
const editor = vi.hoisted(() => ({ markdown: '' }));
vi.mock('../../../page/document/editor', async () => {
  const { countWords } = await import('../../../page/document/text_counts');
  return {
    DocumentEditor: class {
      readonly view = null;
      fullMarkdown = () => editor.markdown;
      textCounts = () => countWords(editor.markdown);
    },
  };
});

type Modules = {
  status: typeof import('../../../page/workspace/status_bar');
  workspace: typeof import('../../../page/workspace/workspace').workspace;
  zoom: typeof import('../../../page/workspace/zoom');
};

let m: Modules;
let untrack: () => void;
const line = () => document.getElementById('statusbar')!.textContent;

async function load(): Promise<void> {
  vi.resetModules();
  m = {
    status: await import('../../../page/workspace/status_bar'),
    workspace: (await import('../../../page/workspace/workspace')).workspace,
    zoom: await import('../../../page/workspace/zoom'),
  };
}

beforeEach(async () => {
  untrack = trackWindowListeners();
  editor.markdown = '';
  localStorage.clear();
  document.body.innerHTML = '<div id="editor"></div><div id="statusbar"></div><div id="toast" hidden></div>';
  installFakeHost();
  await load();
});

afterEach(() => {
  untrack();
  vi.useRealTimers();
});

describe('countWords', () => {
  it.each([
    ['', 0, 0],
    ['# Title', 1, 7],
    ['a-b', 2, 3],
    ['foo_bar', 2, 7],
    ['**bold** and `code`', 3, 19],
    ['[link](http://x)', 2, 16],
    ['> ~quote~ #tag', 2, 14],
    ['one\ttwo\nthree\r\nfour', 4, 19],
    ['a\u00a0b\u2003c\u2028d\u2029e\ufefff\u3000g\u000bh\u000ci', 9, 17],
    ['   ', 0, 3],
    ['Привет, мир', 2, 11],
    ['😀 x', 2, 4],
    ['---\ntitle: Plan\ntags: a\n---\n\nBody', 5, 33],
  ])('%j has %d words and %d characters', (text, words, chars) => {
    expect(m.status.countWords(text)).toEqual({ words, chars });
  });
});

describe('the status line', () => {
  it('starts untitled and empty, and never reads as saved without a path', () => {
    m.status.initStatusBar();
    expect(line()).toBe('Untitled · 0 сл. · 0 зн. · 100% · не сохранено');
    m.workspace.active.setPath('/n/a.md');
    expect(line()).toMatch(/ · сохранено$/);
    m.workspace.active.setPath(null);
    expect(line()).toBe('Untitled · 0 сл. · 0 зн. · 100% · не сохранено');
  });

  it('reads "{path} · {words} сл. · {chars} зн. · {zoom}% · {state}"', async () => {
    m.status.initStatusBar();
    editor.markdown = '# Plan\n\nBuy milk';
    m.workspace.active.setPath('/home/user/notes/plan.md');
    expect(line()).toBe('/home/user/notes/plan.md · 3 сл. · 16 зн. · 100% · сохранено');
    m.workspace.active.setDirty(true);
    expect(line()).toBe('/home/user/notes/plan.md · 3 сл. · 16 зн. · 100% · не сохранено');
    await m.zoom.applyZoom(1.1);
    expect(line()).toBe('/home/user/notes/plan.md · 3 сл. · 16 зн. · 110% · не сохранено');
  });

  it('Ctrl+= five times from 1 shows 150%', async () => {
    m.status.initStatusBar();
    for (let i = 0; i < 5; i++) await m.zoom.zoomIn();
    expect(line()).toMatch(/ · 150% · /);
  });

  it('counts typing 300 ms after the last input, once', () => {
    vi.useFakeTimers();
    m.status.initStatusBar();
    const update = vi.spyOn(document.getElementById('statusbar')!, 'textContent', 'set');
    const editorElement = document.getElementById('editor')!;
    const child = editorElement.appendChild(document.createElement('div'));
    editor.markdown = 'one';
    child.dispatchEvent(new Event('input', { bubbles: true }));
    vi.advanceTimersByTime(200);
    editor.markdown = 'one two';
    child.dispatchEvent(new Event('input', { bubbles: true }));
    vi.advanceTimersByTime(299);
    expect(line()).toMatch(/^Untitled · 0 сл\./);
    vi.advanceTimersByTime(1);
    expect(line()).toBe('Untitled · 2 сл. · 7 зн. · 100% · не сохранено');
    vi.advanceTimersByTime(1000);
    expect(update).toHaveBeenCalledTimes(1);
  });

  it('a change without an input event shows at the next trigger', () => {
    m.status.initStatusBar();
    editor.markdown = 'undone text';
    expect(line()).toMatch(/ 0 сл\./);
    m.workspace.active.setDirty(true);
    expect(line()).toBe('Untitled · 2 сл. · 11 зн. · 100% · не сохранено');
  });

  it('does nothing without the element', () => {
    document.getElementById('statusbar')!.remove();
    expect(() => {
      m.status.initStatusBar();
      m.workspace.active.setPath('/a.md');
      m.status.updateStatusBar();
    }).not.toThrow();
  });
});

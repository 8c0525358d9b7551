// Scrolling to a match inside a code block: the block draws its own text, so
// the line comes from the block's code editor, or, while the block is out of
// view and has none yet, from its stand-in first and the code editor once built.

import { bringIntoView } from '../visibility_control';
import { afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { byId, mountPage, scrolls, showDocument, sleep } from '../find_fixture';
import { EditorView as CodeView } from '../../../../page/node_modules/@codemirror/view/dist/index.js';
import { workspace } from '../../../../page/workspace/workspace';
import { findStateOf } from '../../../../page/document/find';
import { initFind, openFind, runSearch } from '../../../../page/workspace/find_panel';

const AREA_TOP = 100;
const STAND_IN_TOP = 5000;
const CODE = Array.from({ length: 40 }, (_, i) => (i === 30 ? 'the needle' : `line ${i + 1}`)).join('\n');
const NEEDLE_AT = CODE.indexOf('needle');

let block: HTMLElement;

beforeAll(() => {
  mountPage();
  initFind({ activeView: () => workspace.active.view });
});

beforeEach(async () => {
  await showDocument(`Filler.\n\n\`\`\`text\n${CODE}\n\`\`\`\n\nneedle after\n`);
  block = byId('editor').querySelector<HTMLElement>('.milkdown-code-block')!;
  expect(block.querySelector('.milkdown-code-block-placeholder')).not.toBeNull();
  const area = byId('editor');
  area.scrollTop = 0;
  vi.spyOn(area, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, AREA_TOP, 800, 600));
  // The stand-in lays its text out from STAND_IN_TOP, one pixel per character.
  vi.spyOn(Range.prototype, 'getBoundingClientRect').mockImplementation(function (this: Range) {
    return new DOMRect(0, STAND_IN_TOP + this.startOffset, 1, 10);
  });
  openFind('find');
  scrolls.length = 0;
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** Where the scroll must aim for the needle's line as the built code editor places it. */
function codeEditorAim(): number {
  const code = CodeView.findFromDOM(block.querySelector<HTMLElement>('.cm-editor')!)!;
  const line = code.lineBlockAt(NEEDLE_AT);
  expect(line.top).toBeGreaterThan(0); // the 31st line, not the block's top
  return code.documentTop + line.top - AREA_TOP - 120;
}

const frame = () => new Promise((done) => requestAnimationFrame(done));

it('aims at the stand-in line first and again at the code editor line once the block builds it', async () => {
  runSearch('needle');
  expect(findStateOf(workspace.active.view!.state).matches).toHaveLength(2);
  expect(scrolls).toEqual([{ top: STAND_IN_TOP + NEEDLE_AT - AREA_TOP - 120, behavior: 'smooth' }]);

  bringIntoView(block);
  expect(block.querySelector('.cm-editor')).not.toBeNull();
  await sleep(0);
  await frame();
  expect(scrolls).toHaveLength(2);
  expect(scrolls[1]).toEqual({ top: codeEditorAim(), behavior: 'smooth' });

  // With the code editor there, one scroll aims at its line at once.
  runSearch('needle');
  expect(scrolls).toHaveLength(3);
  expect(scrolls[2]).toEqual({ top: codeEditorAim(), behavior: 'smooth' });
});

it('does not aim again for a match that is no longer current', async () => {
  runSearch('needle');
  runSearch('needle after'); // the match after the block is current now
  const scrolled = scrolls.length;
  bringIntoView(block);
  await sleep(0);
  await frame();
  expect(scrolls).toHaveLength(scrolled);
});

// The first screen of the document the program was started with, drawn from
// its text before the editor kit is even loaded: the same elements and
// classes the editor draws for each block (so the theme styles them alike),
// built from the same Markdown reading, with formulas typeset by the same
// library. Nothing of it is editable or live: links lead nowhere, pictures
// stay unloaded and the document's own HTML is shown as text, so nothing in
// the document can run or fetch anything. The editor replaces it in place.

import type { Nodes, Parents, PhrasingContent, Root, RootContent, Table } from 'mdast';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { gfmFromMarkdown } from 'mdast-util-gfm';
import { mathFromMarkdown } from 'mdast-util-math';
import { gfm } from 'micromark-extension-gfm';
import { math } from 'micromark-extension-math';
import { splitFrontMatter } from './front_matter';

/** What the host serves of the start-up document: its beginning, and whether that is all of it. */
export interface DocumentHead {
  text: string;
  complete: boolean;
  /** The document's path, as the page will open it. */
  path: string;
}

/** Typesets one formula into an element (the formula library's `render`). */
export type RenderMath = (tex: string, into: HTMLElement, display: boolean) => void;

export const FIRST_SCREEN_ID = 'first-screen';

/**
 * The Markdown to draw: the body without byte-order mark and front-matter
 * block, and of a partial head only the blocks before its last blank line,
 * so that no block is drawn cut in two. Null when there is nothing to draw.
 */
export function shownSource(head: DocumentHead): string | null {
  const text = head.text.startsWith('\uFEFF') ? head.text.slice(1) : head.text;
  const split = splitFrontMatter(text);
  // A front-matter block longer than the head: its end is not known.
  if (!head.complete && split.frontmatter === '' && /^---\r?\n/.test(text)) return null;
  let body = split.body;
  if (!head.complete) {
    const cut = body.lastIndexOf('\n\n');
    body = cut < 0 ? '' : body.slice(0, cut + 1);
  }
  return body.trim() === '' ? null : body;
}

/** The Markdown read as the editor reads it: CommonMark with tables, tasks, strike-through and formulas. */
export function readMarkdown(markdown: string): Root {
  return fromMarkdown(markdown, {
    extensions: [gfm(), math()],
    mdastExtensions: [gfmFromMarkdown(), mathFromMarkdown()],
  });
}

/** Whether the tree holds a formula (the formula library is loaded only then). */
export function hasMath(node: Nodes): boolean {
  if (node.type === 'math' || node.type === 'inlineMath') return true;
  if (node.type === 'code' && node.lang?.toLowerCase() === 'latex') return true;
  return 'children' in node && (node.children as Nodes[]).some(hasMath);
}

function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className?: string,
  ...children: (Node | string)[]
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  if (className) element.className = className;
  element.append(...children);
  return element;
}

// A line break inside a paragraph is shown by the editor as a space of its own.
const SOFT_BREAK = /(?<![\t ])[\t ]*(?:\r?\n|\r)/g;

function textWithBreaks(value: string): (Node | string)[] {
  const out: (Node | string)[] = [];
  let start = 0;
  for (const match of value.matchAll(SOFT_BREAK)) {
    if (match.index > start) out.push(value.slice(start, match.index));
    const space = el('span', undefined, ' ');
    space.dataset.type = 'hardbreak';
    space.dataset.isInline = 'true';
    out.push(space);
    start = match.index + match[0].length;
  }
  if (start < value.length) out.push(value.slice(start));
  return out;
}

class Drawer {
  constructor(private readonly renderMath: RenderMath | null) {}

  formula(tex: string, display: boolean): HTMLElement {
    const holder = el('span');
    if (this.renderMath) {
      try {
        this.renderMath(tex, holder, display);
        return holder;
      } catch {
        // Shown as its source, as the editor shows a formula it cannot typeset.
      }
    }
    holder.textContent = tex;
    return holder;
  }

  inline(nodes: PhrasingContent[]): (Node | string)[] {
    return nodes.flatMap((node) => this.phrasing(node));
  }

  phrasing(node: PhrasingContent): (Node | string)[] {
    switch (node.type) {
      case 'text':
        return textWithBreaks(node.value);
      case 'emphasis':
        return [el('em', undefined, ...this.inline(node.children))];
      case 'strong':
        return [el('strong', undefined, ...this.inline(node.children))];
      case 'delete':
        return [el('del', undefined, ...this.inline(node.children))];
      case 'inlineCode':
        return [el('code', undefined, node.value)];
      case 'break': {
        const br = el('br');
        br.dataset.type = 'hardbreak';
        return [br];
      }
      case 'link':
      case 'linkReference':
        // No address: a click on the first screen goes to the editor.
        return [el('a', undefined, ...this.inline(node.children))];
      case 'image':
      case 'imageReference':
        return [];
      case 'inlineMath': {
        const span = this.formula(node.value, false);
        span.dataset.type = 'math_inline';
        return [span];
      }
      case 'html':
        return [el('span', undefined, node.value)];
      case 'footnoteReference':
        return [el('sup', undefined, `[${node.label ?? node.identifier}]`)];
      default:
        return [];
    }
  }

  codeBlock(code: string, language: string, preview: HTMLElement | null): HTMLElement {
    const lines = code.split('\n');
    const numbers = el(
      'div',
      'cm-gutter cm-lineNumbers',
      ...lines.map((_, i) => el('div', 'cm-gutterElement', `${i + 1}`)),
    );
    const gutters = el('div', 'cm-gutters', numbers, el('div', 'cm-gutter cm-foldGutter'));
    const content = el(
      'div',
      'cm-content',
      ...lines.map((line) => el('div', 'cm-line', line === '' ? el('br') : line)),
    );
    const host = el(
      'div',
      'codemirror-host',
      el('div', 'cm-editor', el('div', 'cm-scroller', gutters, content)),
    );
    const tools = el(
      'div',
      'tools',
      el('button', 'language-button', language, el('div', 'expand-icon')),
      el('div', 'tools-button-group'),
    );
    const block = el('div', 'milkdown-code-block', tools, host);
    if (preview) {
      block.append(
        el(
          'div',
          'preview-panel',
          el('div', 'preview-divider'),
          el('div', 'preview-label', 'Preview'),
          el('div', 'preview', preview),
        ),
      );
    }
    return block;
  }

  listItems(list: Extract<RootContent, { type: 'list' }>): HTMLElement[] {
    const start = list.start ?? 1;
    return list.children.map((item, index) => {
      // As the editor's list items: a bullet or a task box is drawn by the
      // label itself (the style sheet's picture), a number is its text.
      const label = el('span', 'milkdown-icon label');
      if (item.checked != null) {
        label.classList.add(item.checked ? 'checked' : 'unchecked');
        label.dataset.picture = item.checked ? 'checked' : 'unchecked';
      } else if (list.ordered) {
        label.classList.add('ordered');
        label.textContent = `${start + index}.`;
      } else {
        label.classList.add('bullet');
        label.dataset.picture = 'bullet';
      }
      const content = el(
        'div',
        'children content-dom',
        ...item.children.flatMap((child) => this.block(child)),
      );
      content.dataset.contentDom = 'true';
      const li = el('li', 'list-item', el('div', 'label-wrapper', label), content);
      return el('div', 'milkdown-list-item-block', li);
    });
  }

  table(table: Table): HTMLElement {
    const rows = table.children.map((row, r) => {
      const tr = el('tr');
      if (r === 0) tr.dataset.isHeader = 'true';
      row.children.forEach((cell, c) => {
        const td = el(r === 0 ? 'th' : 'td', undefined, el('p', undefined, ...this.inline(cell.children)));
        td.style.textAlign = table.align?.[c] ?? 'left';
        tr.append(td);
      });
      return tr;
    });
    const body = el('tbody', 'content-dom', ...rows);
    body.dataset.contentDom = 'true';
    return el(
      'div',
      'milkdown-table-block',
      el('div', undefined, el('div', 'table-wrapper', el('table', 'children', body))),
    );
  }

  block(node: RootContent): HTMLElement[] {
    switch (node.type) {
      case 'heading':
        return [el(`h${node.depth}` as 'h1', undefined, ...this.inline(node.children))];
      case 'paragraph': {
        const only = node.children.length === 1 ? node.children[0] : null;
        // A paragraph of one picture is the editor's picture block.
        if (only && (only.type === 'image' || only.type === 'imageReference')) {
          return [el('div', 'milkdown-image-block', el('div', 'image-wrapper'))];
        }
        return [el('p', undefined, ...this.inline(node.children))];
      }
      case 'list': {
        const list = el(node.ordered ? 'ol' : 'ul', undefined, ...this.listItems(node));
        list.dataset.spread = String(node.spread ?? false);
        return [list];
      }
      case 'blockquote':
        return [el('blockquote', undefined, ...node.children.flatMap((child) => this.block(child)))];
      case 'thematicBreak':
        return [el('hr')];
      case 'code': {
        const latex = node.lang?.toLowerCase() === 'latex';
        return [this.codeBlock(node.value, node.lang ?? '', latex ? this.formula(node.value, true) : null)];
      }
      case 'math':
        return [this.codeBlock(node.value, 'LaTeX', this.formula(node.value, true))];
      case 'table':
        return [this.table(node)];
      case 'html':
        return [el('p', undefined, el('span', undefined, node.value))];
      case 'footnoteDefinition':
        return [el('div', undefined, ...node.children.flatMap((child) => this.block(child)))];
      default:
        return [];
    }
  }
}

/** The blocks of the tree that the editor shows as blocks of its own (definitions are not). */
export function shownBlocks(root: Parents): RootContent[] {
  return root.children.filter((node) => node.type !== 'definition') as RootContent[];
}

/**
 * Draws the tree into a detached element shaped like the editor's
 * (`.milkdown` around `.ProseMirror`); each block of the document is one
 * child of the inner element, in order.
 */
export function drawFirstScreen(root: Root, renderMath: RenderMath | null): HTMLElement {
  const drawer = new Drawer(renderMath);
  const editor = el('div', 'ProseMirror editor');
  editor.setAttribute('translate', 'no');
  for (const node of shownBlocks(root)) {
    const drawn = drawer.block(node);
    // One element per block, so the editor's blocks can be matched one to one.
    editor.append(drawn.length === 1 ? drawn[0] : el('div', undefined, ...drawn));
  }
  const screen = el('div', 'milkdown', editor);
  screen.id = FIRST_SCREEN_ID;
  screen.setAttribute('aria-busy', 'true');
  return screen;
}

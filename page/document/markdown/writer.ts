// The last step before the kit's syntax tree becomes text. The kit's
// serializer leaves out the child list of a container it put nothing in (an
// item whose only paragraph was empty), which the Markdown writer cannot
// read; such a container gets an empty list.

import { InitReady, remarkPluginsCtx } from '@milkdown/kit/core';
import type { Ctx, MilkdownPlugin } from '@milkdown/kit/ctx';
import type { RemarkPlugin } from '@milkdown/kit/transformer';
import { walk, type MdNode } from './schema_patch';

/** The processor's reading side, for steps that check what their text reads back as. */
export interface Reader {
  parse(text: string): unknown;
  runSync(tree: unknown, file: string): unknown;
}

/** What a compile step receives: the tree, the writer that turns a tree into text, and the reader. */
export type CompileStep = (tree: MdNode, write: (tree: MdNode) => string, reader: Reader, ctx: Ctx) => string;

const CONTAINERS = new Set([
  'root',
  'blockquote',
  'list',
  'listItem',
  'footnoteDefinition',
  'paragraph',
  'heading',
  'table',
  'tableRow',
  'tableCell',
  'emphasis',
  'strong',
  'delete',
  'link',
  'linkReference',
]);

/** Gives every container without a child list an empty one. */
export function completeContainers(tree: MdNode): MdNode {
  walk(tree, (node) => {
    if (!node.children && CONTAINERS.has(node.type)) node.children = [];
  });
  return tree;
}

interface Compiling extends Reader {
  compiler?: (tree: unknown, file: unknown) => unknown;
}

/** Runs `step` in place of the plain writer; the plain writer is what it gets as `write`. */
export function compileWith(step: CompileStep): MilkdownPlugin {
  return (ctx) => async () => {
    await ctx.wait(InitReady);
    const attach = function (this: Compiling) {
      const compile = this.compiler;
      if (!compile) return;
      this.compiler = (tree, file) =>
        step(
          completeContainers(tree as MdNode),
          (next) => compile(completeContainers(next), file) as string,
          this,
          ctx,
        );
    };
    const entry: RemarkPlugin = { plugin: attach as unknown as RemarkPlugin['plugin'], options: {} };
    ctx.update(remarkPluginsCtx, (plugins) => [...plugins, entry]);
    return () => ctx.update(remarkPluginsCtx, (plugins) => plugins.filter((x) => x !== entry));
  };
}

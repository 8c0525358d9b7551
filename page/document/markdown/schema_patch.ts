// Changes to the kit's own node and mark schemas, made where the kit keeps them
// (the lists the schema is built from), so that they apply to whatever schema a
// feature has put in place under that name, extensions included.

import { marksCtx, nodesCtx, remarkPluginsCtx, InitReady } from '@milkdown/kit/core';
import type { Ctx, MilkdownPlugin } from '@milkdown/kit/ctx';
import type { MarkSchema, NodeSchema, RemarkPlugin } from '@milkdown/kit/transformer';

/** The editor-side shape of a Markdown syntax tree node. */
export interface MdNode {
  type: string;
  children?: MdNode[];
  value?: string;
  position?: { start: { offset?: number; line: number }; end: { offset?: number; line: number } };
  [key: string]: unknown;
}

/**
 * Replaces the schema of node `id` by `patch(schema)`. The plugin must be used
 * after the plugins that register the node: it runs right after them, before
 * the schema is built from the list.
 */
export function patchNode(id: string, patch: (base: NodeSchema, ctx: Ctx) => NodeSchema): MilkdownPlugin {
  return (ctx) => () => {
    ctx.update(nodesCtx, (nodes) =>
      nodes.map(([key, schema]) =>
        key === id ? ([key, patch(schema, ctx)] as [string, NodeSchema]) : [key, schema],
      ),
    );
  };
}

/** Replaces the schema of mark `id` by `patch(schema)`; the same rules as `patchNode`. */
export function patchMark(id: string, patch: (base: MarkSchema, ctx: Ctx) => MarkSchema): MilkdownPlugin {
  return (ctx) => () => {
    ctx.update(marksCtx, (marks) =>
      marks.map(([key, schema]) =>
        key === id ? ([key, patch(schema, ctx)] as [string, MarkSchema]) : [key, schema],
      ),
    );
  };
}

/** A step on the syntax tree of a parsed text; `source` is that text. */
export type TreeStep = (tree: MdNode, source: string, ctx: Ctx) => void;

/**
 * Runs `steps`, in this order, on every parsed tree before the kit's own
 * steps, which turn some nodes into others and drop what they do not use
 * (positions, the rest of a formula's opening line, references).
 */
export function beforeKitSteps(...steps: TreeStep[]): MilkdownPlugin {
  return (ctx) => async () => {
    await ctx.wait(InitReady);
    const entry: RemarkPlugin = {
      plugin: () => (tree: unknown, file: { value?: unknown }) => {
        const source = typeof file.value === 'string' ? file.value : '';
        for (const step of steps) {
          // A step that fails leaves the text as the kit reads it, which
          // opens the file all the same.
          try {
            step(tree as MdNode, source, ctx);
          } catch (error) {
            console.error('Reading Markdown:', error);
          }
        }
      },
      options: {},
    };
    ctx.update(remarkPluginsCtx, (plugins) => [entry, ...plugins]);
    return () => ctx.update(remarkPluginsCtx, (plugins) => plugins.filter((x) => x !== entry));
  };
}

/** Calls `visit` for every node of the tree with its parent, children first when `post`. */
export function walk(
  node: MdNode,
  visit: (node: MdNode, parent: MdNode | null, index: number) => void,
  parent: MdNode | null = null,
  index = 0,
): void {
  visit(node, parent, index);
  const children = node.children;
  if (!children) return;
  for (let i = 0; i < children.length; i++) walk(children[i], visit, node, i);
}

/** The source text a node was parsed from, or null without a position. */
export function sourceOf(node: MdNode, source: string): string | null {
  const start = node.position?.start.offset;
  const end = node.position?.end.offset;
  if (start === undefined || end === undefined || !source) return null;
  return source.slice(start, end);
}

// What the editor writes for a block it serialises is faithful to what the
// block holds and, where the kit can keep it, to how the file spelled it.
// `useFaithfulNodes` puts the node-level pieces in place on an editor before
// it is created; `faithfulStringifyOptions` are the Markdown writer's handlers
// and rules they rely on.

import { remarkStringifyOptionsCtx, type Editor } from '@milkdown/kit/core';
import { defaultHandlers, type Options } from 'mdast-util-to-markdown';
import { remarkPreserveEmptyLinePlugin } from '@milkdown/kit/preset/commonmark';
import { remarkGFMPlugin } from '@milkdown/kit/preset/gfm';
import { codeFenceInfo, codeFenceSteps, writeCode } from './code_fence';
import { emptyParagraphs } from './empty_blocks';
import { imageBlockDescription } from './image_block';
import {
  formulaBlock,
  formulaInline,
  formulaJoin,
  formulaSteps,
  writeFormula,
  writeInlineFormula,
} from './math';
import { writeText } from './text';
import { imageReference, joinSplitLinks, linkRunsOf, linkSpelling, linkSteps, writeLink } from './links';
import { nestedEmphasisSteps } from './emphasis';
import { compileWith } from './writer';
import { definitionsOfFile, markedLength, minimalEscapes, readingBack } from './escapes';
import { beforeKitSteps } from './schema_patch';
import { spellingStep } from './spelling';

/** The Markdown writer's handlers and join rules for the nodes above. */
export const faithfulStringifyOptions: Options = {
  // The formula nodes come from the kit's formula extension, not from the
  // writer's own list of node types.
  handlers: {
    text: writeText,
    link: writeLink(defaultHandlers.link),
    code: writeCode(defaultHandlers.code),
    math: writeFormula,
    inlineMath: writeInlineFormula,
  } as Options['handlers'],
  join: [formulaJoin],
};

/** Merges `faithfulStringifyOptions` into `options` (handlers win, join rules come last). */
export function withFaithfulOptions<T extends Options>(options: T): T {
  return {
    ...options,
    handlers: { ...options.handlers, ...faithfulStringifyOptions.handlers },
    join: [...(options.join ?? []), ...(faithfulStringifyOptions.join ?? [])],
  };
}

/** Puts the faithful node handling in place; call before the editor is created. */
export function useFaithfulNodes(editor: Editor): void {
  // Before creation the kit drops the plugin at once; see empty_blocks.ts.
  void editor.remove(remarkPreserveEmptyLinePlugin);
  editor
    .config((ctx) => {
      ctx.update(remarkStringifyOptionsCtx, (options) => withFaithfulOptions(options as Options));
      // Table columns are padded by the width of their text without the marks
      // the escape check puts in it.
      ctx.update(remarkGFMPlugin.options.key, (options) => ({ ...options, stringLength: markedLength }));
    })
    .use(
      [
        beforeKitSteps(
          codeFenceSteps,
          formulaSteps,
          linkSteps,
          nestedEmphasisSteps,
          spellingStep(readingBack),
          definitionsOfFile,
        ),
        linkSpelling,
        imageReference,
        linkRunsOf('heading'),
        imageBlockDescription,
        codeFenceInfo,
        formulaBlock,
        formulaInline,
        emptyParagraphs,
        linkRunsOf('paragraph'),
      ].flat(),
    )
    .use(compileWith((tree, write, reader, ctx) => minimalEscapes(joinSplitLinks(tree), write, reader, ctx)));
}

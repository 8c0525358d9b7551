// The kit's code block view and the code editor under it, as the page uses
// them; fetched by page/document/code_blocks.ts when a document first needs
// them. The kit's code block feature configures the view of a running
// editor here exactly as it configures a new one: the one-dark colours, the
// languages (each fetched when a block first uses it) and the find
// highlights inside code blocks.

import type { LanguageDescription, LanguageSupport } from '@codemirror/language';
import { languages } from '@codemirror/language-data';
import { oneDark } from '@codemirror/theme-one-dark';
import { codeMirror } from '@milkdown/crepe/feature/code-mirror';
import { CodeMirrorBlock, type CodeBlockConfig } from '@milkdown/kit/component/code-block';
import type { Editor } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import type { NodeViewConstructor } from '@milkdown/kit/prose/view';
import { codeBlockConfig } from './code_block_config';
import { codeFindHighlights } from './find/code_marks';
import { codeBlockTexts } from './kit_texts';
import { loadTypesetter, typesetterLoaded } from './formula_typesetter';

/** The languages a block can name, by their aliases, as the kit's view looks them up. */
class Languages {
  private readonly byAlias = new Map<string, LanguageDescription>();

  constructor(private readonly all: readonly LanguageDescription[]) {
    for (const language of all) for (const alias of language.alias) this.byAlias.set(alias, language);
  }

  getAll(): { name: string; alias: readonly string[] }[] {
    return this.all.map(({ name, alias }) => ({ name, alias }));
  }

  load(name: string): Promise<LanguageSupport | undefined> {
    const language = this.byAlias.get(name.toLowerCase());
    if (!language) return Promise.resolve(undefined);
    return language.support ? Promise.resolve(language.support) : language.load();
  }
}

type Preview = CodeBlockConfig['renderPreview'];

/** A formula's preview waits for the typesetter, when it is not in yet, instead of showing its source. */
function previewAfterTypesetter(preview: Preview): Preview {
  return (language, content, apply) => {
    if (typesetterLoaded() || language.toLowerCase() !== 'latex' || content.length === 0) {
      return preview(language, content, apply);
    }
    loadTypesetter().then(
      () => {
        const shown = preview(language, content, apply);
        if (shown !== undefined) apply(shown);
      },
      () => apply(null),
    );
    return undefined;
  };
}

/** Applies the kit's code block feature, as the page configures it, to a running editor's context. */
function configure(ctx: Ctx): void {
  const running = {
    config: (step: (ctx: Ctx) => void) => {
      step(ctx);
      return running;
    },
    // The component (view and configuration) is in the editor already.
    use: () => running,
  };
  codeMirror(running as unknown as Editor, {
    ...codeBlockTexts,
    theme: oneDark,
    languages,
    extensions: [codeFindHighlights],
  });
  ctx.update(codeBlockConfig.key, (config) => ({
    ...config,
    renderPreview: previewAfterTypesetter(config.renderPreview),
  }));
}

type KitLanguages = ConstructorParameters<typeof CodeMirrorBlock>[3];

/** The kit's code block views for the editor of `ctx`, configured first. */
export function codeBlockViews(ctx: Ctx): NodeViewConstructor {
  configure(ctx);
  const config = ctx.use(codeBlockConfig.key);
  const known = new Languages(config.get().languages) as unknown as KitLanguages;
  return (node, view, getPos) =>
    new CodeMirrorBlock(node, view, getPos, known, config.get(), (watcher) => config.on(watcher));
}

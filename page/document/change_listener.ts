// The editor's change reports, in place of the kit's listener plugin. It
// calls the same listeners at the same moments (the `updated` ones 200 ms
// after the last transaction that changed the document, not for changes kept
// out of the undo history, not when the document equals the one reported
// last), with one difference: the kit's plugin serialises the whole document
// when the editor state is created, in case someone asks for the Markdown
// before and after a change. Here the Markdown is written only for listeners
// that ask for it, when they first do.

import {
  EditorViewReady,
  InitReady,
  SerializerReady,
  prosePluginsCtx,
  serializerCtx,
} from '@milkdown/kit/core';
import type { Editor } from '@milkdown/kit/core';
import type { MilkdownPlugin } from '@milkdown/kit/ctx';
import { ListenerManager, listener, listenerCtx } from '@milkdown/kit/plugin/listener';
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type Selection, type Transaction } from '@milkdown/kit/prose/state';

/** How long after the last change the listeners hear of it. */
export const REPORT_DELAY_MS = 200;

export const changeListener: MilkdownPlugin = (ctx) => {
  ctx.inject(listenerCtx, new ListenerManager());
  return async () => {
    await ctx.wait(InitReady);
    const { listeners } = ctx.get(listenerCtx);
    listeners.beforeMount.forEach((fn) => fn(ctx));
    await ctx.wait(SerializerReady);
    const serializer = ctx.get(serializerCtx);
    let reportedDoc: Node | null = null;
    /** The Markdown of the document reported last; written when first asked for. */
    let reportedMarkdown: string | null = null;
    let previousSelection: Selection | null = null;
    let latest: Transaction | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;

    const report = () => {
      timer = null;
      if (!latest) return;
      const { doc } = latest;
      latest = null;
      const before = reportedDoc;
      if (!before || before.eq(doc)) {
        reportedDoc = doc;
        return;
      }
      listeners.updated.forEach((fn) => fn(ctx, doc, before));
      if (listeners.markdownUpdated.length > 0) {
        const previous = reportedMarkdown ?? serializer(before);
        const markdown = serializer(doc);
        listeners.markdownUpdated.forEach((fn) => fn(ctx, markdown, previous));
        reportedMarkdown = markdown;
      } else {
        reportedMarkdown = null;
      }
      reportedDoc = doc;
    };

    const plugin = new Plugin({
      key: new PluginKey('MILKDOWN_LISTENER'),
      view: () => ({
        destroy: () => {
          if (timer !== null) clearTimeout(timer);
          timer = null;
          latest = null;
          listeners.destroy.forEach((fn) => fn(ctx));
        },
      }),
      props: {
        handleDOMEvents: {
          focus: () => {
            listeners.focus.forEach((fn) => fn(ctx));
            return false;
          },
          blur: () => {
            listeners.blur.forEach((fn) => fn(ctx));
            return false;
          },
        },
      },
      state: {
        init: (_config, state) => {
          reportedDoc = state.doc;
        },
        apply: (tr) => {
          const selection = tr.selection;
          if ((!previousSelection && selection) || (previousSelection && !selection.eq(previousSelection))) {
            listeners.selectionUpdated.forEach((fn) => fn(ctx, selection, previousSelection));
            previousSelection = selection;
          }
          if (!(tr.docChanged || tr.storedMarksSet) || tr.getMeta('addToHistory') === false) return;
          latest = tr;
          if (timer !== null) clearTimeout(timer);
          timer = setTimeout(report, REPORT_DELAY_MS);
        },
      },
    });
    ctx.update(prosePluginsCtx, (plugins) => plugins.concat(plugin));
    await ctx.wait(EditorViewReady);
    listeners.mounted.forEach((fn) => fn(ctx));
  };
};

/** Puts this listener in place of the kit's own; call before the editor is created. */
export async function useChangeListener(editor: Editor): Promise<void> {
  await editor.remove(listener);
  editor.use(changeListener);
}

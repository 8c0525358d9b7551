// The editor kit with the features the page uses, added one by one in the
// order the kit's all-in-one editor adds them (the later ones read the flags
// of the earlier ones). Each feature comes from a module of its own, so the
// page's script holds only the features it uses; the code blocks' code
// editor is fetched when a document first shows a code block.

import { CrepeBuilder } from '@milkdown/crepe/builder';
import { blockEdit } from '@milkdown/crepe/feature/block-edit';
import { cursor } from '@milkdown/crepe/feature/cursor';
import { imageBlock } from '@milkdown/crepe/feature/image-block';
import { latex } from '@milkdown/crepe/feature/latex';
import { linkTooltip } from '@milkdown/crepe/feature/link-tooltip';
import { listItem } from '@milkdown/crepe/feature/list-item';
import { placeholder } from '@milkdown/crepe/feature/placeholder';
import { table } from '@milkdown/crepe/feature/table';
import { toolbar } from '@milkdown/crepe/feature/toolbar';
import { useCodeBlocks } from './code_blocks';
import { linkTexts, pictureTexts, placeholderTexts, slashMenuTexts, toolbarTexts } from './kit_texts';
import { keepPicture } from './picture_store';
import { proxyPictureAddress } from './pictures';
import { useSpellcheckScope } from './spellcheck_scope';

/** A new, not yet created editor in `root`, starting from `defaultValue`. */
export function buildEditorKit(root: HTMLElement, defaultValue = ''): CrepeBuilder {
  const kit = new CrepeBuilder({ root, defaultValue });
  kit
    // The caret is drawn by `useVirtualCaret`, once per frame.
    .addFeature(cursor, { virtual: false })
    .addFeature(listItem)
    .addFeature(linkTooltip, linkTexts)
    // Local pictures are shown through the page's picture addresses; pasted,
    // dropped and uploaded ones become files beside the note.
    .addFeature(imageBlock, { ...pictureTexts, proxyDomURL: proxyPictureAddress, onUpload: keepPicture })
    .addFeature(blockEdit, slashMenuTexts)
    .addFeature(placeholder, placeholderTexts)
    .addFeature(toolbar, toolbarTexts);
  // In the place of the kit's code block feature: its view is fetched when first needed.
  useCodeBlocks(kit.editor);
  kit.addFeature(table).addFeature(latex);
  useSpellcheckScope(kit.editor);
  return kit;
}

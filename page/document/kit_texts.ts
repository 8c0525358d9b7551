// The editor kit's own texts in the interface's language: the slash menu,
// the placeholder of an empty document, the picture, link and code block
// controls and the selection toolbar's tool tips. Each goes to the kit
// through the configuration of the feature that shows it.

import type { BlockEditFeatureConfig } from '@milkdown/crepe/feature/block-edit';
import type { CodeMirrorFeatureConfig } from '@milkdown/crepe/feature/code-mirror';
import type { ImageBlockFeatureConfig } from '@milkdown/crepe/feature/image-block';
import type { LinkTooltipFeatureConfig } from '@milkdown/crepe/feature/link-tooltip';
import type { PlaceholderFeatureConfig } from '@milkdown/crepe/feature/placeholder';
import type { ToolbarFeatureConfig } from '@milkdown/crepe/feature/toolbar';

/** The slash menu's groups and items. */
export const slashMenuTexts: BlockEditFeatureConfig = {
  textGroup: {
    label: 'Текст',
    text: { label: 'Обычный текст' },
    h1: { label: 'Заголовок 1' },
    h2: { label: 'Заголовок 2' },
    h3: { label: 'Заголовок 3' },
    h4: { label: 'Заголовок 4' },
    h5: { label: 'Заголовок 5' },
    h6: { label: 'Заголовок 6' },
    quote: { label: 'Цитата' },
    divider: { label: 'Разделитель' },
  },
  listGroup: {
    label: 'Списки',
    bulletList: { label: 'Маркированный список' },
    orderedList: { label: 'Нумерованный список' },
    taskList: { label: 'Список задач' },
  },
  advancedGroup: {
    label: 'Вставка',
    image: { label: 'Изображение' },
    codeBlock: { label: 'Блок кода' },
    table: { label: 'Таблица' },
    math: { label: 'Формула' },
  },
};

export const placeholderTexts: PlaceholderFeatureConfig = { text: 'Начните писать…' };

export const pictureTexts: ImageBlockFeatureConfig = {
  inlineUploadButton: 'Загрузить',
  inlineUploadPlaceholderText: 'или вставьте ссылку',
  blockUploadButton: 'Загрузить файл',
  blockUploadPlaceholderText: 'или вставьте ссылку',
  blockConfirmButton: 'Готово',
  blockCaptionPlaceholderText: 'Подпись к изображению',
};

export const linkTexts: LinkTooltipFeatureConfig = { inputPlaceholder: 'Вставьте ссылку…' };

export const toolbarTexts: ToolbarFeatureConfig = {
  boldLabel: 'Жирный',
  italicLabel: 'Курсив',
  strikethroughLabel: 'Зачёркнутый',
  codeLabel: 'Код',
  latexLabel: 'Формула',
  linkLabel: 'Ссылка',
};

export const codeBlockTexts: CodeMirrorFeatureConfig = {
  searchPlaceholder: 'Найти язык',
  noResultText: 'Ничего не найдено',
  copyText: 'Копировать',
  previewToggleText: (previewOnly) => (previewOnly ? 'Изменить' : 'Скрыть'),
  previewLabel: 'Просмотр',
  previewLoading: 'Загрузка…',
};

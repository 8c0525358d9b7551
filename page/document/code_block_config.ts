// The configuration of the code block view, apart from the view itself so that
// the view and the code editor fetched later both read it.

import type { CodeBlockConfig } from '@milkdown/kit/component/code-block';
import { $ctx } from '@milkdown/kit/utils';

/** The kit's defaults for its code block view, which its features configure further. */
export const defaultConfig: CodeBlockConfig = {
  extensions: [],
  languages: [],
  expandIcon: '⬇',
  searchIcon: '🔍',
  clearSearchIcon: '⌫',
  searchPlaceholder: 'Search language',
  noResultText: 'No result',
  copyText: 'Copy',
  copyIcon: '📋',
  onCopy: () => {},
  renderLanguage: (language) => language,
  renderPreview: () => null,
  previewToggleButton: (previewOnlyMode) => (previewOnlyMode ? 'Edit' : 'Hide'),
  previewLabel: 'Preview',
  previewLoading: 'Loading...',
};

/** The configuration of the code block view, under the kit's own name. */
export const codeBlockConfig = $ctx(defaultConfig, 'codeBlockConfigCtx');

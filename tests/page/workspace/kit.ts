// The editor kit's ProseMirror pieces for tests. Test files live outside the
// page project, so bare package names do not resolve from here; this reaches
// the very files the page's own imports resolve to.

export { AllSelection, TextSelection } from '../../../page/node_modules/@milkdown/kit/lib/prose/state.js';
export type { EditorView } from '../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
export { DOMSerializer } from '../../../page/node_modules/@milkdown/kit/lib/prose/model.js';

// The editor kit's ProseMirror pieces for tests. Test files live outside the
// page project, so bare package names do not resolve from here; this reaches
// the very files the page's own imports resolve to.

export { AllSelection, TextSelection } from '../../../page/node_modules/@milkdown/kit/lib/prose/state.js';
export type { EditorView } from '../../../page/node_modules/@milkdown/kit/lib/prose/view.js';
export { DOMSerializer } from '../../../page/node_modules/@milkdown/kit/lib/prose/model.js';
export type { Node } from '../../../page/node_modules/@milkdown/kit/lib/prose/model.js';
export { editorViewCtx } from '../../../page/node_modules/@milkdown/kit/lib/core.js';
import type { Crepe as CrepeClass } from '../../../page/node_modules/@milkdown/crepe/lib/types/index';
// @ts-expect-error -- the editor's entry keeps its types in a folder of their own (imported above)
import { Crepe as untypedCrepe } from '../../../page/node_modules/@milkdown/crepe/lib/esm/index.js';
export const Crepe = untypedCrepe as typeof CrepeClass;
export {
  Editor,
  SerializerReady,
  defaultValueCtx,
  remarkCtx,
  rootCtx,
  schemaCtx,
  serializerCtx,
} from '../../../page/node_modules/@milkdown/kit/lib/core.js';
export { listenerCtx } from '../../../page/node_modules/@milkdown/kit/lib/plugin/listener.js';
export { commonmark } from '../../../page/node_modules/@milkdown/kit/lib/preset/commonmark.js';
export type { MilkdownPlugin } from '../../../page/node_modules/@milkdown/kit/lib/ctx.js';
export { Transform } from '../../../page/node_modules/@milkdown/kit/lib/prose/transform.js';

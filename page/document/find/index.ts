// Finding and replacing plain text in a document: what the rest of the page uses.

export { findMatches, type FindMatch, type TextMatch } from './query';
export {
  currentMatch,
  decorationsFor,
  findPlugin,
  findPluginKey,
  findStateOf,
  watchFind,
  type FindRequest,
  type FindState,
  type FindWatcher,
} from './plugin';
export {
  clearMatches,
  followDocument,
  replaceAll,
  replaceCurrent,
  searchDocument,
  stepMatch,
} from './commands';
export { MATCH_OFFSET_PX, scrollToCurrent } from './scroll';

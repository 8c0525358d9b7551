// While the page starts, the host holds every key and click, so that none is
// lost on a page that has no editor yet. The page takes them once its
// document is in the editor, or as soon as it has a question for the user
// (whose answer those keys and clicks may be).

import { invoke } from './bridge';

let taken = false;

/** Lets the host hand over what it held for the starting page; once per page. */
export function takeInput(): void {
  if (taken) return;
  taken = true;
  void invoke('input.ready').catch(() => undefined);
}

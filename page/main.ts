// The page's start-up sequence, loaded by the first script once the first
// screen is shown; it is not waited for. A failing start-up step ends the
// sequence; it is logged only.

import { showPlaced } from './document/first_screen_show';
import { startPage } from './start';

performance.mark('start-page');
void startPage().catch((error: unknown) => {
  console.error('start-up stopped:', error);
  // An editor area kept unseen for the start-up document's place is shown all the same.
  const editor = document.getElementById('editor');
  if (editor) showPlaced(editor);
});

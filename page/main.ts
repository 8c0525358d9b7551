// The page's start-up sequence, loaded by the first script once the first
// screen is shown; it is not waited for. A failing start-up step ends the
// sequence; it is logged only.

import { startPage } from './start';

performance.mark('start-page');
void startPage().catch((error: unknown) => console.error('start-up stopped:', error));

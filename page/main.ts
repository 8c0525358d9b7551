// The page script: the style sheets, then the start-up sequence, which is not
// waited for. A failing start-up step ends the sequence; it is logged only.

import './styles/index';
import { startPage } from './start';

void startPage().catch((error: unknown) => console.error('start-up stopped:', error));

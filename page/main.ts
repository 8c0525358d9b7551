// The page script: the style sheets and the text fonts, then the start-up
// sequence, which is not waited for. A failing start-up step ends the
// sequence; it is logged only.

import './styles/index';
import { preloadTextFonts } from './styles/font_preload';
import { startPage } from './start';

preloadTextFonts();
void startPage().catch((error: unknown) => console.error('start-up stopped:', error));

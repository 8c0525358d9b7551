// The page's first script, kept to what the first paint needs: the style
// sheets and fonts, and the first screen of the start-up document drawn from
// its text. The editor kit and the rest of the page load after that screen is
// on screen; until the editor has replaced it, the host holds every key and
// click for the editor.

import './styles/index';
import { showFirstScreen } from './document/first_screen_show';
import { preloadTextFonts } from './styles/font_preload';

preloadTextFonts();
void showFirstScreen(document.getElementById('editor'))
  .catch((error: unknown) => console.error('first screen not shown:', error))
  .then(() => import('./main'));

// The page's first script, kept to what the first paint needs: the style
// sheets and fonts, and the first screen of the start-up document drawn from
// its text. The editor kit and the rest of the page load after that screen is
// on screen; until the editor has replaced it, the host holds every key and
// click for the editor.

import './styles/index';
import { showFirstScreen } from './document/first_screen_show';
import { preloadTextFonts } from './styles/font_preload';
import { renderBreadcrumbs } from './workspace/breadcrumbs';

// The first screen loads the faces its own text needs; the others follow.
void showFirstScreen(document.getElementById('editor'), renderBreadcrumbs)
  .catch((error: unknown) => console.error('first screen not shown:', error))
  .then(() => {
    preloadTextFonts();
    performance.mark('editor-loading');
    return import('./main');
  });

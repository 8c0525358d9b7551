// The page's style sheets: the bundled fonts, the page's own rules, and the
// editor kit's theme. The page's overrides of the kit are written to win
// over the kit's rules whatever their order in the bundle.
import './fonts.css';
import './app.css';
import './scrollbars.css';
import './cursor.css';
import './list_labels.css';
import './flat_blocks.css';
import './quick_open.css';
import '@milkdown/crepe/theme/common/style.css';
import '@milkdown/crepe/theme/frame.css';

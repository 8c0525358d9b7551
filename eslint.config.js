// The page's lint rules, applied from the top so that tests/ is covered too.
export { default } from './page/eslint.config.js';

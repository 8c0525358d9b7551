// The page's import rules over the planted page in fixture/.
import { fileURLToPath } from 'node:url';
import { layerConfig } from '../../page/eslint.config.js';

export default [layerConfig(fileURLToPath(new URL('./fixture/', import.meta.url)))];

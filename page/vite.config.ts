import { defineConfig } from 'vite';
import { kitStandIns } from './kit_stand_ins';
import { woff2Only } from './styles/woff2_only';

// The built files are compiled into the executable and served from memory,
// so the output folder is given by the build (QUILTPAD_PAGE_OUT).
export default defineConfig({
  root: __dirname,
  base: '/',
  plugins: [kitStandIns(), woff2Only()],
  build: {
    outDir: process.env.QUILTPAD_PAGE_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
    sourcemap: false,
  },
});

import { defineConfig } from 'vite';

// The built files are compiled into the executable and served from memory,
// so the output folder is given by the build (QUILTPAD_PAGE_OUT).
export default defineConfig({
  root: __dirname,
  base: '/',
  build: {
    outDir: process.env.QUILTPAD_PAGE_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
    sourcemap: false,
  },
});

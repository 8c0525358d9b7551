import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: here,
  server: { fs: { allow: [here + '..'] } },
  test: {
    dir: here + '../tests/page',
    include: ['**/*.test.ts'],
    environment: 'jsdom',
  },
});

import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: here,
  server: { fs: { allow: [here + '..'] } },
  test: {
    dir: here + '../tests/e2e',
    include: ['**/*.test.ts'],
    environment: 'node',
    // Deadlines for a loaded machine that runs many programs at once; a
    // test or hook that passes ends as soon as it is done.
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: true,
  },
});

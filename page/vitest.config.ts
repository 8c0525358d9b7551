import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import { kitStandIns } from './kit_stand_ins';

const here = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: here,
  server: { fs: { allow: [here + '..'] } },
  // The kit's features meet the page's stand-ins in the tests as in the build.
  plugins: [kitStandIns()],
  test: {
    server: { deps: { inline: [/@milkdown[\\/]crepe[\\/]lib[\\/]esm[\\/]feature[\\/]/] } },
    dir: here + '../tests/page',
    include: ['**/*.test.ts'],
    environment: 'jsdom',
    // A test that builds an editor loads the whole kit first; on a loaded
    // machine that alone can pass the default five seconds.
    testTimeout: 30_000,
  },
});

import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

const catalog = fileURLToPath(new URL('../core/catalog.json', import.meta.url));

export default defineConfig({
  plugins: [react()],
  resolve: {
    // The one catalogue file the core embeds too.
    alias: { '@catalog': catalog },
  },
  server: { port: 1420, strictPort: true, fs: { allow: ['..'] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Everything is served from the app's own origin; no asset may be inlined as a script or data URL.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./test/setup.ts'],
    include: ['test/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // Whole-app renders with every card are slow on a loaded machine; no test measures time.
    testTimeout: 30000,
  },
});

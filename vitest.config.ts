import { defineConfig } from 'vitest/config';

// One run for every workspace; each project keeps its own environment.
export default defineConfig({
  esbuild: { jsx: 'automatic' },
  test: {
    passWithNoTests: false,
    // A time-out catches a hang, it measures nothing: the machines run several builds at once, and a
    // screen walked through in jsdom can take seconds there.
    testTimeout: 30_000,
    projects: [
      { extends: true, test: { name: 'domain', include: ['packages/domain/src/**/*.test.ts'], environment: 'node' } },
      { extends: true, test: { name: 'offline', include: ['packages/offline/src/**/*.test.{ts,tsx}'], environment: 'jsdom' } },
      { extends: true, test: { name: 'desktop', include: ['apps/desktop/src/**/*.test.{ts,tsx}'], environment: 'jsdom' } },
      { extends: true, test: { name: 'web', include: ['apps/web/src/**/*.test.{ts,tsx}'], environment: 'jsdom' } },
      { extends: true, test: { name: 'devserver', include: ['tools/devserver/src/**/*.test.ts'], environment: 'node' } },
    ],
  },
});

import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const plexWoff2 = join(dirname(require.resolve('@ibm/plex-sans-arabic/package.json')), 'fonts/complete/woff2');

/**
 * The page-side native bridge behind 'virtual:morvat-bridge': the Qt bridge adapter
 * (src/platform/bridge.ts) when it is present, else a stand-in whose calls all fail. The "screens"
 * mode swaps in the scripted bridge of tools/screens for screenshots; a release build never has it.
 */
function nativeBridge(mode: string): Plugin {
  const qt = join(here, 'src/platform/bridge.ts');
  const file =
    mode === 'screens'
      ? join(here, 'tools/screens/fake-bridge.ts')
      : existsSync(qt)
        ? qt
        : join(here, 'src/platform/bridge-unavailable.ts');
  return {
    name: 'morvat-native-bridge',
    resolveId: (id) => (id === 'virtual:morvat-bridge' ? file : null),
  };
}

// Code both pages load: the UI library, router, schema checks, command wrapper, the kit and the
// brand artwork (apps/web/src/components, apps/web/src/brand), domain package, the shared style
// sheet and the receipt slip with its money display. One chunk, named after one of its modules.
const SHARED = [/[\\/]pages[\\/]pos[\\/]components[\\/]PrintableReceipt\.tsx$/, /[\\/]src[\\/]lib[\\/]money-display\.ts$/, /[\\/]node_modules[\\/]/, /[\\/]src[\\/](platform|components|brand)[\\/]/, /[\\/]src[\\/]styles[\\/](shared\.ts|fonts\.css|tokens\.css|pos\.css|pos-notices\.css|pos-compact\.css|lock-screen\.css|receipt-print\.css)/, /[\\/]packages[\\/]domain[\\/]/];

// The web POS's public files (the menu library's photos) are carried as they are, under their own
// paths ("/menu-library/{slug}.webp"), so the program embeds them with the pages.
const WEB_PUBLIC = join(here, '..', 'web', 'public');

export default defineConfig(({ mode }) => ({
  root: here,
  base: '/',
  publicDir: WEB_PUBLIC,
  esbuild: { jsx: 'automatic' },
  resolve: { alias: { 'plex-woff2': plexWoff2 } },
  plugins: [nativeBridge(mode)],
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: true,
    // Every asset is a file of its own (the logos, the fonts): nothing is inlined as data.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      // A dependency's misplaced purity comments and "use client" directives are its own business.
      onwarn(warning, warn) {
        const fromDependency = warning.id?.includes('node_modules') ?? false;
        if (fromDependency && (warning.code === 'INVALID_ANNOTATION' || warning.code === 'MODULE_LEVEL_DIRECTIVE')) return;
        warn(warning);
      },
      input: { main: join(here, 'index.html'), print: join(here, 'print.html') },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        // An asset inlined as data (the raster frame's fonts) stays with the one chunk that imports it.
        manualChunks: (id) => (!id.endsWith('?inline') && SHARED.some((pattern) => pattern.test(id)) ? 'password-field' : undefined),
      },
    },
  },
}));

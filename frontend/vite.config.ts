import { fileURLToPath } from 'node:url'
import vue from '@vitejs/plugin-vue'
import { loadEnv } from 'vite'
import { defineConfig } from 'vitest/config'
import { cjkFont } from './build/cjkFont'
import { supportQr } from './build/supportQr'

const here = fileURLToPath(new URL('.', import.meta.url))

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, here, 'VITE_')
  return {
    root: here,
    envDir: here,
    // The shell serves the files from a custom scheme, so every URL must be relative.
    base: './',
    // vue-i18n's build flags: the composition API only, no devtools hooks in the page.
    define: {
      __VUE_I18N_FULL_INSTALL__: false,
      __VUE_I18N_LEGACY_API__: false,
      __INTLIFY_PROD_DEVTOOLS__: false,
      __INTLIFY_DROP_MESSAGE_COMPILER__: false,
    },
    plugins: [vue(), cjkFont(here), supportQr(env.VITE_VENDOR_URL || 'https://www.muhe-tools.cn')],
    build: {
      outDir: 'dist',
      emptyOutDir: true,
      // The logo and icons stay files of their own rather than inline data.
      assetsInlineLimit: 0,
    },
    test: {
      environment: 'jsdom',
      include: ['tests/**/*.test.ts'],
      restoreMocks: true,
      unstubGlobals: true,
      // Tests that mount the root view import every component first; on a busy two-core CI
      // machine that alone can pass the 5 s default.
      testTimeout: 30000,
    },
  }
})

import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Plugin } from 'vite'

/**
 * Embeds Noto Sans SC (regular) so the window draws Chinese on a machine without a CJK font of
 * its own, file names included. The font comes split by Unicode ranges; the page fetches only the
 * parts its texts use. Only the WOFF2 files are kept: WebKit reads them, the WOFF copies are dead weight.
 */
export function cjkFont(here: string): Plugin {
  const dir = join(here, 'node_modules/@fontsource/noto-sans-sc')
  const files: string[] = []
  const css = readFileSync(join(dir, '400.css'), 'utf8')
    .replace(/, url\([^)]*\.woff\) format\('woff'\)/g, '')
    .replace(/url\(\.\/files\/([^)]+\.woff2)\)/g, (_, name: string) => {
      files.push(name)
      return `url(./assets/fonts/${name})`
    })
  return {
    name: 'mqdz-cjk-font',
    apply: 'build',
    generateBundle() {
      for (const name of files) {
        this.emitFile({ type: 'asset', fileName: `assets/fonts/${name}`, source: readFileSync(join(dir, 'files', name)) })
      }
    },
    transformIndexHtml() {
      return [{ tag: 'style', children: css, injectTo: 'head-prepend' }]
    },
  }
}

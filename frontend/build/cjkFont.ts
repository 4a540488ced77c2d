import { execFileSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Plugin } from 'vite'

// Every character the window can show: the views' texts and the host's and engine's messages.
function shownCharacters(roots: string[]): string {
  const seen = new Set<string>()
  const walk = (dir: string) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, e.name)
      if (e.isDirectory()) walk(path)
      else if (/\.(vue|ts|html|cpp|h)$/.test(e.name)) {
        for (const c of readFileSync(path, 'utf8')) if (c.codePointAt(0)! > 0x7f) seen.add(c)
      }
    }
  }
  roots.forEach(walk)
  return [...seen].sort().join('')
}

/**
 * Embeds a subset of Noto Sans SC holding only the characters the program shows, so the window
 * draws Chinese on a machine without a CJK font of its own (a copy run without the package).
 */
export function cjkFont(here: string): Plugin {
  const family = 'Mqdz Noto Sans SC'
  const fileName = 'assets/mqdz-noto-sans-sc.woff2'
  return {
    name: 'mqdz-cjk-font',
    apply: 'build',
    generateBundle() {
      const chars = shownCharacters([join(here, 'src'), join(here, '..', 'src')])
      const files = join(here, 'node_modules/@fontsource/noto-sans-sc/files')
      const chunks = readdirSync(files)
        .filter((f) => /-400-normal\.woff2$/.test(f))
        .map((f) => join(files, f))
      // Subsetting takes seconds; the result is kept for as long as the characters stay the same.
      const cache = join(here, 'node_modules/.cache/mqdz-cjk-font')
      const key = createHash('sha256').update(chars).update(chunks.join('\n')).digest('hex').slice(0, 16)
      const out = join(cache, `${key}.woff2`)
      if (!existsSync(out)) {
        mkdirSync(cache, { recursive: true })
        const charsFile = join(cache, `${key}.txt`)
        writeFileSync(charsFile, chars)
        execFileSync('/usr/bin/python3', [join(here, 'build/subset_font.py'), out, charsFile, ...chunks], {
          stdio: ['ignore', 'ignore', 'inherit'],
        })
      }
      this.emitFile({ type: 'asset', fileName, source: readFileSync(out) })
    },
    transformIndexHtml() {
      return [
        {
          tag: 'style',
          children: `@font-face{font-family:'${family}';font-weight:400;font-display:block;src:url(./${fileName}) format('woff2')}`,
          injectTo: 'head-prepend',
        },
      ]
    },
  }
}

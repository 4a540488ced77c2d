import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'

const html = readFileSync(resolve(__dirname, '../index.html'), 'utf8')
const parsed = new DOMParser().parseFromString(html, 'text/html')
const inline = [...parsed.querySelectorAll('script:not([src])')]

function runPlatformScript(platform: () => string) {
  Object.defineProperty(navigator, 'platform', { get: platform, configurable: true })
  new Function(inline[0].textContent ?? '')()
}

describe('index document', () => {
  afterEach(() => {
    document.documentElement.classList.remove('platform-darwin')
    delete (navigator as { platform?: string }).platform
  })

  it('declares language, character set, viewport, title and the mount element', () => {
    expect(parsed.documentElement.lang).toBe('zh-CN')
    expect(parsed.querySelector('meta[charset]')?.getAttribute('charset')).toBe('UTF-8')
    expect(parsed.querySelector('meta[name=viewport]')?.getAttribute('content')).toBe(
      'width=device-width, initial-scale=1.0',
    )
    expect(parsed.title).toBe('沐禾图片压缩')
    const mount = parsed.getElementById('app')
    expect(mount?.childNodes).toHaveLength(0)
  })

  it('runs its one inline script before the views', () => {
    expect(inline).toHaveLength(1)
    const scripts = [...parsed.querySelectorAll('script')]
    expect(scripts.indexOf(inline[0] as HTMLScriptElement)).toBeLessThan(
      scripts.findIndex((s) => s.type === 'module'),
    )
  })

  it.each([
    ['MacIntel', true],
    ['iPhone', true],
    ['iPad', true],
    ['iPod touch', true],
    ['Win32', false],
    ['Linux x86_64', false],
    ['', false],
  ])('marks the root element platform-darwin for platform %j: %s', (platform, marked) => {
    runPlatformScript(() => platform)
    expect(document.documentElement.classList.contains('platform-darwin')).toBe(marked)
  })

  it('ignores a failure to read the platform', () => {
    expect(() =>
      runPlatformScript(() => {
        throw new Error('denied')
      }),
    ).not.toThrow()
    expect(document.documentElement.classList.contains('platform-darwin')).toBe(false)
  })
})

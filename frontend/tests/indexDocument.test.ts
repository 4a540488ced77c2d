import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, it } from 'vitest'

const html = readFileSync(resolve(__dirname, '../index.html'), 'utf8')
const parsed = new DOMParser().parseFromString(html, 'text/html')

describe('index document', () => {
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
})

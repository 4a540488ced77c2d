import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { probeImageSize } from '../src/lib/imageSize'
import { encodePng } from '../src/lib/pngEncode'

// jsdom decodes no images and has no canvas: a stand-in image element loads by the
// rules the test sets, and the canvas records what is drawn.
let behaviour: { ok: boolean; width: number; height: number }
let loaded: { src: string }[] = []

class FakeImage {
  onload: (() => void) | null = null
  onerror: (() => void) | null = null
  naturalWidth = 0
  naturalHeight = 0
  set src(url: string) {
    loaded.push({ src: url })
    queueMicrotask(() => {
      if (!behaviour.ok) return this.onerror?.()
      this.naturalWidth = behaviour.width
      this.naturalHeight = behaviour.height
      this.onload?.()
    })
  }
}

let canvas: { width: number; height: number; drawn: unknown[][]; png: Blob | null }
const created: string[] = []
const revoked: string[] = []

beforeEach(() => {
  loaded = []
  created.length = 0
  revoked.length = 0
  vi.stubGlobal('Image', FakeImage)
  let n = 0
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:${++n}:${blob.type}`
    created.push(url)
    return url
  })
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url))
  canvas = { width: 0, height: 0, drawn: [], png: new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' }) }
  const realCreate = document.createElement.bind(document)
  vi.spyOn(document, 'createElement').mockImplementation((tag: string) => {
    if (tag !== 'canvas') return realCreate(tag)
    return {
      set width(w: number) { canvas.width = w },
      set height(h: number) { canvas.height = h },
      getContext: () => ({ drawImage: (...args: unknown[]) => canvas.drawn.push(args) }),
      toBlob: (cb: (b: Blob | null) => void, type: string) => {
        expect(type).toBe('image/png')
        cb(canvas.png)
      },
    } as unknown as HTMLCanvasElement
  })
})
afterEach(() => {
  // @ts-expect-error the test installed them
  delete URL.createObjectURL
  // @ts-expect-error the test installed them
  delete URL.revokeObjectURL
})

describe('encodePng', () => {
  it.each([
    ['a raster image at its size', 640, 480, [640, 480]],
    ['an SVG without size on a 1 × 1 surface', 0, 0, [1, 1]],
    ['a zero width only', 0, 30, [1, 30]],
  ])('draws %s, unscaled at the corner', async (_, w, h, size) => {
    behaviour = { ok: true, width: w, height: h }
    const png = await encodePng(new File([new Uint8Array(3)], 'x.gif', { type: 'image/gif' }))
    expect([canvas.width, canvas.height]).toEqual(size)
    expect(canvas.drawn).toHaveLength(1)
    expect(canvas.drawn[0].slice(1)).toEqual([0, 0])
    expect(png.type).toBe('image/png')
    expect(revoked).toEqual(created)
  })

  it('loads an SVG typed otherwise as SVG', async () => {
    behaviour = { ok: true, width: 10, height: 10 }
    await encodePng(new File(['<svg/>'], 'icon.SVG', { type: 'application/octet-stream' }))
    expect(created).toEqual(['blob:1:image/svg+xml'])
  })

  it.each([
    ['an undecodable result', false, null, '图片解码失败'],
    ['an encoder without output', true, null, 'PNG 编码失败'],
    ['an encoder with empty output', true, new Blob([]), 'PNG 编码失败'],
  ])('fails for %s and releases the handle', async (_, ok, png, message) => {
    behaviour = { ok, width: 5, height: 5 }
    if (ok) canvas.png = png
    await expect(encodePng(new Blob([new Uint8Array(1)]))).rejects.toThrow(new Error(message))
    expect(revoked).toEqual(created)
  })
})

describe('probeImageSize', () => {
  it.each([
    ['a readable image', true, { width: 1000, height: 800 }],
    ['an unreadable one', false, { width: 0, height: 0 }],
  ])('reads %s', async (_, ok, size) => {
    behaviour = { ok, width: 1000, height: 800 }
    await expect(probeImageSize(new Blob([new Uint8Array(1)]))).resolves.toEqual(size)
    expect(revoked).toEqual(created)
    expect(loaded).toHaveLength(1)
  })
})

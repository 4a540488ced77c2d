import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { objectUrls } from '../src/lib/previews'
import { releaseSmallPreview, SMALL_PX, smallPreview } from '../src/lib/thumbnails'

// A stand-in image element whose decode the test settles, and a canvas that records
// the drawing; jsdom has neither a decoder nor a canvas.
const sizes = new Map<string, { w: number; h: number } | 'broken'>()
const decodes: { url: string; finish(): void }[] = []
let drawn: number[][] = []

class FakeImage {
  src = ''
  naturalWidth = 0
  naturalHeight = 0
  decode(): Promise<void> {
    return new Promise((resolve, reject) => {
      decodes.push({
        url: this.src,
        finish: () => {
          const s = sizes.get(this.src)
          if (!s || s === 'broken') return reject(new Error('broken'))
          this.naturalWidth = s.w
          this.naturalHeight = s.h
          resolve()
        },
      })
    })
  }
}

let made = 0
const revoked: string[] = []
const tick = () => new Promise((r) => setTimeout(r, 0))

beforeEach(() => {
  decodes.length = 0
  revoked.length = 0
  drawn = []
  vi.stubGlobal('Image', FakeImage)
  URL.createObjectURL = vi.fn(() => `blob:small-${++made}`)
  URL.revokeObjectURL = vi.fn((u: string) => void revoked.push(u))
  const realCreate = document.createElement.bind(document)
  vi.spyOn(document, 'createElement').mockImplementation((tag: string) => {
    if (tag !== 'canvas') return realCreate(tag)
    return {
      width: 0,
      height: 0,
      getContext: () => ({ drawImage: (_: unknown, ...r: number[]) => drawn.push(r) }),
      toBlob: (cb: (b: Blob) => void) => cb(new Blob([new Uint8Array(4)], { type: 'image/png' })),
    } as unknown as HTMLCanvasElement
  })
})
afterEach(() => {
  // @ts-expect-error installed by the test
  delete URL.createObjectURL
  // @ts-expect-error installed by the test
  delete URL.revokeObjectURL
})

describe('small previews', () => {
  it('draws a large image once, filling the square, and shares the copy', async () => {
    sizes.set('blob:photo-1', { w: 1600, h: 1200 })
    const a = smallPreview('blob:photo-1')
    const b = smallPreview('blob:photo-1')
    expect(decodes).toHaveLength(1)
    decodes[0].finish()
    const [small, again] = await Promise.all([a, b])
    expect(small).toMatch(/^blob:small-/)
    expect(again).toBe(small)
    const scale = SMALL_PX / 1200
    expect(drawn).toEqual([[(SMALL_PX - 1600 * scale) / 2, 0, 1600 * scale, SMALL_PX]])
    releaseSmallPreview('blob:photo-1')
    releaseSmallPreview('blob:photo-1')
    expect(revoked).toEqual([small])
  })

  it.each([
    ['a small icon gains nothing from a copy', { w: 64, h: 64 } as const],
    ['an undecodable image shows as it is', 'broken' as const],
  ])('%s: the handle itself is shown', async (_, size) => {
    const url = `blob:${Math.random()}`
    sizes.set(url, size)
    const shown = smallPreview(url)
    decodes.at(-1)!.finish()
    await expect(shown).resolves.toBe(url)
    expect(drawn).toEqual([])
  })

  it('a copy finished after its handle was released is released at once', async () => {
    sizes.set('blob:photo-2', { w: 1000, h: 1000 })
    const shown = smallPreview('blob:photo-2')
    releaseSmallPreview('blob:photo-2')
    decodes.at(-1)!.finish()
    await expect(shown).resolves.toBe('blob:photo-2')
    expect(revoked).toHaveLength(1)
    expect(revoked[0]).toMatch(/^blob:small-/)
  })

  it('releasing a preview handle releases its small copy', async () => {
    sizes.set('blob:photo-3', { w: 1000, h: 500 })
    const shown = smallPreview('blob:photo-3')
    decodes.at(-1)!.finish()
    const small = await shown
    objectUrls.release('blob:photo-3')
    expect(revoked).toEqual(['blob:photo-3', small])
  })

  it('makes two copies at a time; of the waiting requests the newest goes first', async () => {
    const urls = ['blob:q1', 'blob:q2', 'blob:q3', 'blob:q4']
    for (const u of urls) sizes.set(u, { w: 500, h: 500 })
    const all = urls.map((u) => smallPreview(u))
    await tick()
    expect(decodes.map((d) => d.url)).toEqual(['blob:q1', 'blob:q2'])
    decodes[1].finish()
    await tick()
    expect(decodes.map((d) => d.url)).toEqual(['blob:q1', 'blob:q2', 'blob:q4'])
    decodes[0].finish()
    await tick()
    expect(decodes.map((d) => d.url)).toEqual(['blob:q1', 'blob:q2', 'blob:q4', 'blob:q3'])
    decodes[2].finish()
    decodes[3].finish()
    await Promise.all(all)
    for (const u of urls) releaseSmallPreview(u)
  })
})

// The list never decodes a full-size image: sizes and list copies come from the engines. A
// loaded file's bytes stay with the host, never fetched by the view to list, compress or show
// it, and the host forgets them once the item no longer has that source.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toRaw } from 'vue'
import type { Thumbnail } from '../src/bridge/enginePool'
import type { HeldFile } from '../src/lib/sourceFile'
import { createWorkspace } from '../src/stores/workspace'
import { bytesFile, countingPreviews, manualPool, settle } from './batchFakes'
import { installFakeHost } from './fakeHost'

const decodes = vi.hoisted(() => [] as string[])
vi.mock('../src/lib/decodeImage', () => ({
  DECODE_FAILED: '图片解码失败',
  decodeImage: vi.fn(async (file: File) => {
    decodes.push(file.name)
    return { image: {}, width: 30, height: 20, release: () => {} }
  }),
}))

function setup() {
  const { pool, calls } = manualPool()
  const copies: string[] = []
  const copy = new Blob([new Uint8Array(3)], { type: 'image/png' })
  pool.thumbnail = vi.fn(async (file) => {
    copies.push((file as File).name)
    return { width: 6000, height: 4000, pixels: copy }
  })
  const previews = countingPreviews()
  const ws = createWorkspace({ pool, previews })
  return { ws, calls, previews, copy, copies }
}

beforeEach(() => {
  decodes.length = 0
})
afterEach(() => {
  delete window.webkit
})

describe('list copies', () => {
  it('rasters get their size and thumbnail from the engine; no image is decoded in the view', async () => {
    const { ws, calls, previews, copy, copies } = setup()
    ws.addFiles([bytesFile('a.jpg', 5000, 'image/jpeg'), bytesFile('b.png', 5000), bytesFile('c.gif', 50)])
    await settle()
    await settle()
    expect(copies).toEqual(['a.jpg', 'b.png', 'c.gif'])
    for (const item of ws.images) {
      expect(item).toMatchObject({ width: 6000, height: 4000 })
      expect(previews.create).toHaveBeenCalledWith(copy)
      expect(item.thumbUrl).not.toBe(item.fullUrl)
    }
    await calls[0].succeed('a.jpg', 100, { mimeType: 'image/jpeg' })
    await calls[1].succeed('b.png', 100)
    expect(ws.images.slice(0, 2).map((i) => i.status)).toEqual(['done', 'done'])
    expect(decodes).toEqual([])
  })

  it('a compression that ends before the thumbnail arrives waits for its size to finish', async () => {
    const { pool, calls } = manualPool()
    let copied!: (info: Thumbnail) => void
    pool.thumbnail = vi.fn(() => new Promise<Thumbnail>((resolve) => (copied = resolve)))
    const ws = createWorkspace({ pool, previews: countingPreviews() })
    ws.addFiles([bytesFile('late.png', 5000, 'image/png')])
    await settle()
    const item = ws.images[0]
    await calls[0].succeed('late.png', 100)
    expect(item).toMatchObject({ status: 'working', width: 0, height: 0 })
    copied({ width: 480, height: 320, pixels: null })
    await settle()
    expect(item).toMatchObject({ status: 'done', width: 480, height: 320, newSize: 100 })
    expect(decodes).toEqual([])
  })

  it('an SVG is its own thumbnail, sized by the view', async () => {
    const { ws, copies } = setup()
    ws.addFiles([bytesFile('logo.svg', 50, 'image/svg+xml')])
    await settle()
    expect(copies).toEqual([])
    expect(decodes).toEqual(['logo.svg'])
    expect(ws.images[0]).toMatchObject({ width: 30, height: 20 })
    expect(ws.images[0].thumbUrl).toBe(ws.images[0].fullUrl)
  })

  it('a crop result gets a new thumbnail; the old one is released once', async () => {
    const { ws, calls, previews, copies } = setup()
    ws.addFiles([bytesFile('a.jpg', 5000, 'image/jpeg')])
    await settle()
    const item = ws.images[0]
    const oldThumb = item.thumbUrl
    await calls[0].succeed('a.jpg', 100, { mimeType: 'image/jpeg' })
    const pending = ws.applyGeometry(item, { resize: { width: 10 } })
    await calls[1].succeed('a_small.jpg', 50, { mimeType: 'image/jpeg', width: 10, height: 7 })
    await pending
    await settle()
    expect(copies).toEqual(['a.jpg', 'a_small.jpg'])
    expect(previews.released.get(oldThumb)).toBe(1)
    expect(item.thumbUrl).not.toBe(oldThumb)
    expect(item.thumbUrl).not.toBe('')
    expect(decodes).toEqual([])
  })
})

describe('bytes the host holds', () => {
  const held = (): HeldFile => ({ name: 'a.jpg', type: 'image/jpeg', size: 5000, url: 'app://mqdz/held/77', ref: 77 })
  const fetched: string[] = []
  beforeEach(() => {
    fetched.length = 0
    vi.stubGlobal('fetch', async (url: string) => {
      fetched.push(url)
      return { ok: false, blob: async () => new Blob([]) }
    })
  })
  afterEach(() => vi.unstubAllGlobals())

  it.each([
    ['its result is smaller', async (ctx: ReturnType<typeof setup>) => ctx.calls[0].succeed('a.jpg', 10), false],
    ['its result is no smaller', async (ctx: ReturnType<typeof setup>) => ctx.calls[0].succeed('a.jpg', 9000), true],
    ['its compression failed', async (ctx: ReturnType<typeof setup>) => ctx.calls[0].fail('坏'), false],
  ])('are shown from their address and kept while the item stays: %s', async (_, step, keptOriginal) => {
    const host = installFakeHost({ ReleaseImages: () => null })
    const ctx = setup()
    const file = held()
    ctx.ws.addFiles([{ file, sourcePath: '/p/a.jpg' }])
    await settle()
    await step(ctx)
    await settle()
    const item = ctx.ws.images[0]
    expect(item.fullUrl).toBe(file.url)
    expect(ctx.calls[0].file).toBe(file)
    expect(item.keptOriginal).toBe(keptOriginal)
    if (keptOriginal) expect(item).toMatchObject({ resultBlob: file, resultUrl: file.url, newSize: 5000 })
    expect(host.calls).toEqual([])
    ctx.ws.clearAll()
    await settle()
    expect(host.calls).toEqual([{ method: 'ReleaseImages', args: [[77]] }])
    // The address is the host's: no preview handle was made or released for it.
    expect(ctx.previews.create).not.toHaveBeenCalledWith(file)
    expect(ctx.previews.released.has(file.url)).toBe(false)
    expect(fetched).toEqual([])
  })

  it('are released once when a crop replaces the source', async () => {
    const host = installFakeHost({ ReleaseImages: () => null })
    const ctx = setup()
    ctx.ws.addFiles([{ file: held(), sourcePath: '/p/a.jpg' }])
    await settle()
    await ctx.calls[0].succeed('a.jpg', 10, { mimeType: 'image/jpeg' })
    const item = ctx.ws.images[0]
    const pending = ctx.ws.applyGeometry(item, { resize: { width: 10 } })
    await ctx.calls[1].succeed('a_small.jpg', 50, { mimeType: 'image/jpeg', width: 10, height: 7 })
    await pending
    await settle()
    expect(host.calls).toEqual([{ method: 'ReleaseImages', args: [[77]] }])
    expect(item.file).toBeInstanceOf(File)
    ctx.ws.removeImage(item)
    await settle()
    expect(host.calls).toHaveLength(1)
    expect(fetched).toEqual([])
  })
})

describe('outputs the host holds', () => {
  const output = (ref: number, name = 'a.jpg', size = 10): HeldFile => ({
    name,
    type: 'image/jpeg',
    size,
    url: `app://mqdz/held/${ref}`,
    ref,
  })
  const fetched: string[] = []
  beforeEach(() => {
    fetched.length = 0
    vi.stubGlobal('fetch', async (url: string) => {
      fetched.push(url)
      return { ok: true, status: 200, blob: async () => new Blob([new Uint8Array([1, 2])]) }
    })
  })
  afterEach(() => vi.unstubAllGlobals())

  const releases = (host: ReturnType<typeof installFakeHost>) =>
    host.calls.filter((c) => c.method === 'ReleaseImages').map((c) => c.args[0])

  it.each([
    ['a smaller output is the result until the item goes', 10, false],
    ['an output no smaller than the source is released at once', 9000, true],
  ])('%s', async (_, size, keptOriginal) => {
    const host = installFakeHost({ ReleaseImages: () => null })
    const ctx = setup()
    ctx.ws.addFiles([bytesFile('a.jpg', 5000, 'image/jpeg')])
    await settle()
    const out = output(501, 'a.jpg', size)
    await ctx.calls[0].succeed('a.jpg', size, { mimeType: 'image/jpeg', file: out })
    const item = ctx.ws.images[0]
    expect(item).toMatchObject({ status: 'done', keptOriginal, newSize: keptOriginal ? 5000 : size })
    if (!keptOriginal) expect(item).toMatchObject({ resultBlob: out, resultUrl: out.url })
    await settle()
    expect(releases(host)).toEqual(keptOriginal ? [[501]] : [])
    ctx.ws.clearAll()
    await settle()
    expect(releases(host)).toEqual([[501]])
    // Shown from the host's address: no handle made for it, nothing fetched into the view.
    expect(ctx.previews.create).not.toHaveBeenCalledWith(out)
    expect(ctx.previews.released.has(out.url)).toBe(false)
    expect(fetched).toEqual([])
  })

  it('an output arriving for a removed item is released', async () => {
    const host = installFakeHost({ ReleaseImages: () => null })
    const ctx = setup()
    ctx.ws.addFiles([bytesFile('a.jpg', 5000, 'image/jpeg')])
    await settle()
    ctx.ws.removeImage(ctx.ws.images[0])
    await ctx.calls[0].succeed('a.jpg', 10, { file: output(502) })
    await settle()
    expect(releases(host)).toEqual([[502]])
  })

  it('a crop output becomes the source by reference; every output is released once', async () => {
    const host = installFakeHost({ ReleaseImages: () => null })
    const ctx = setup()
    ctx.ws.addFiles([bytesFile('a.jpg', 5000, 'image/jpeg')])
    await settle()
    await ctx.calls[0].succeed('a.jpg', 10, { file: output(601) })
    const item = ctx.ws.images[0]
    const pending = ctx.ws.applyGeometry(item, { resize: { width: 10 } })
    const cropped = output(602, 'a_small.jpg', 3000)
    await ctx.calls[1].succeed('a_small.jpg', 3000, { width: 10, height: 7, file: cropped })
    await pending
    await settle()
    expect(releases(host)).toEqual([[601]])
    expect(toRaw(item).file).toBe(cropped)
    expect(item.fullUrl).toBe(cropped.url)
    expect(ctx.calls[2].file).toBe(cropped)
    await ctx.calls[2].succeed('a_small.jpg', 20, { file: output(603, 'a_small.jpg', 20) })
    ctx.ws.removeImage(item)
    await settle()
    expect(releases(host)).toEqual([[601], [602, 603]])
    expect(fetched).toEqual([])
  })

  it('a save keeps the outputs it took until it has written them', async () => {
    let written!: () => void
    const host = installFakeHost({
      ReleaseImages: () => null,
      SaveCompressedImages: (files: unknown[]) =>
        new Promise((resolve) => (written = () => resolve(files.map((_, i) => `/out/${i}`)))),
    })
    const ctx = setup()
    ctx.ws.addFiles([bytesFile('a.jpg', 5000, 'image/jpeg'), bytesFile('b.jpg', 5000, 'image/jpeg')])
    await settle()
    await ctx.calls[0].succeed('a.jpg', 10, { file: output(701) })
    await ctx.calls[1].succeed('b.jpg', 10, { file: output(702, 'b.jpg') })
    const saving = ctx.ws.exportAll()
    ctx.ws.clearAll()
    await vi.waitFor(() => expect(written).toBeTypeOf('function'))
    // Sent by reference: the host writes what it holds, nothing is fetched into this view.
    expect(host.calls.find((c) => c.method === 'SaveCompressedImages')!.args[0]).toEqual([
      { filename: 'a.jpg', source: '', ref: 701 },
      { filename: 'b.jpg', source: '', ref: 702 },
    ])
    expect(fetched).toEqual([])
    expect(releases(host)).toEqual([])
    written()
    await saving
    await settle()
    expect(releases(host)).toEqual([[701, 702]])
  })
})

// Each image is compressed with the settings of when it was queued, or with its own quality; a
// change of settings leaves finished and waiting images alone until the batch is compressed again.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import type { HeldFile } from '../src/lib/sourceFile'
import { DEFAULT_SETTINGS, type Settings } from '../src/lib/settings'
import { toasts } from '../src/stores/toast'
import { createWorkspace } from '../src/stores/workspace'
import { bytesFile, countingPreviews, manualPool, settle, type PoolCall } from './batchFakes'
import { installFakeHost } from './fakeHost'

function setup(start: Partial<Settings> = {}) {
  const { pool, calls } = manualPool()
  const settings = reactive({ current: { ...DEFAULT_SETTINGS, ...start }, ready: () => Promise.resolve() })
  const ws = createWorkspace({
    pool,
    previews: countingPreviews(),
    thumbnail: vi.fn(async () => ({ width: 0, height: 0 })),
    settings,
  })
  return { ws, calls, settings }
}

const compressOf = (c: PoolCall) => c.ops.compress
const lastCallFor = (calls: PoolCall[], name: string) => calls.filter((c) => c.file.name === name).at(-1)!

const held = (ref: number, size: number): HeldFile => ({
  name: 'a.jpg',
  type: 'image/jpeg',
  size,
  url: `app://mqdz/held/${ref}`,
  ref,
})

beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  toasts.splice(0)
  delete window.webkit
})

describe('the settings of when an image was queued', () => {
  it('carry every compression setting into the engine ops', () => {
    const { ws, calls } = setup({
      jpegQuality: 85,
      pngQuality: 60,
      gifColors: 64,
      maxEdge: 1024,
      keepMetadata: true,
      keepFolders: true,
      exportFolder: '/out',
      minSaving: 10,
      outputFormat: 'avif',
      webpQuality: 90,
      avifQuality: 30,
    })
    ws.addFiles([bytesFile('a.jpg', 100)])
    expect(calls[0].ops).toEqual({
      compress: {
        enabled: true,
        jpgQuality: 85,
        pngQuality: 60,
        gifColors: 64,
        maxEdge: 1024,
        keepMetadata: true,
        outputFormat: 'avif',
        webpQuality: 90,
        avifQuality: 30,
      },
      resize: { width: null, height: null },
      crop: { enabled: false, region: null },
    })
  })

  it('stay with running and waiting images when the settings change; later images take the new ones', async () => {
    const { ws, calls, settings } = setup()
    ws.addFiles(['1.jpg', '2.jpg', '3.jpg', '4.jpg', '5.jpg'].map((n) => bytesFile(n, 100)))
    settings.current.jpegQuality = 40
    ws.addFiles([bytesFile('6.jpg', 100)])
    for (let i = 0; i < 6; i++) await calls[i].succeed(calls[i].file.name, 50)
    expect(calls.map((c) => [c.file.name, compressOf(c)?.jpgQuality])).toEqual([
      ['1.jpg', 70],
      ['2.jpg', 70],
      ['3.jpg', 70],
      ['4.jpg', 70],
      ['5.jpg', 70],
      ['6.jpg', 40],
    ])
    expect(ws.images.map((i) => i.settings.jpegQuality)).toEqual([70, 70, 70, 70, 70, 40])
  })

  it('are those of the moment a crop queues the image again', async () => {
    const { ws, calls, settings } = setup()
    ws.addFiles([bytesFile('a.png', 100)])
    await calls[0].succeed('a.png', 50)
    settings.current.pngQuality = 50
    const geometry = ws.applyGeometry(ws.images[0], { resize: { width: 10 } })
    await calls[1].succeed('a_10x10.png', 80, { width: 10, height: 10 })
    await geometry
    expect(compressOf(calls[2])?.pngQuality).toBe(50)
    expect(ws.images[0].settings.pngQuality).toBe(50)
  })
})

describe('keeping the source', () => {
  it.each([
    ['a smaller result at no minimum replaces the source', 0, 99, false, false],
    ['a result saving exactly the minimum keeps the source', 10, 90, false, true],
    ['a result saving more than the minimum replaces it', 10, 89, false, false],
    ['a scaled result saving less than the minimum replaces it', 10, 95, true, false],
    ['a scaled result larger than the source replaces it', 0, 130, true, false],
    ['an unscaled larger result keeps the source', 0, 130, false, true],
  ])('%s', async (_, minSaving, resultSize, scaled, kept) => {
    const { ws, calls } = setup({ minSaving })
    ws.addFiles([bytesFile('a.jpg', 100)])
    await calls[0].succeed('a.jpg', resultSize, { scaled })
    expect(ws.images[0]).toMatchObject({ status: 'done', keptOriginal: kept, newSize: kept ? 100 : resultSize })
  })

  it('goes by the minimum of when the image was queued', async () => {
    const { ws, calls, settings } = setup({ minSaving: 20 })
    ws.addFiles([bytesFile('a.jpg', 100)])
    settings.current.minSaving = 0
    await calls[0].succeed('a.jpg', 90)
    expect(ws.images[0].keptOriginal).toBe(true)
  })
})

describe('an image of its own quality', () => {
  it.each([
    ['photo.jpg', 90, { jpgQuality: 90, pngQuality: 100, gifColors: 256 }],
    ['shot.png', 40, { jpgQuality: 70, pngQuality: 40, gifColors: 256 }],
    ['anim.gif', 32, { jpgQuality: 70, pngQuality: 100, gifColors: 32 }],
    ['icon.svg', 90, { jpgQuality: 70, pngQuality: 100, gifColors: 256 }],
  ])('%s at %i is compressed again with it in place of the setting', async (name, own, expected) => {
    const { ws, calls } = setup()
    ws.addFiles([bytesFile(name, 100)])
    await calls[0].succeed(name, 50)
    ws.setOwnQuality(ws.images[0], own)
    expect(ws.images[0]).toMatchObject({ ownQuality: own, status: 'working' })
    expect(calls).toHaveLength(2)
    expect(compressOf(calls[1])).toMatchObject(expected)
    await calls[1].succeed(name, 40)
    expect(ws.images[0]).toMatchObject({ status: 'done', newSize: 40 })
  })

  // Written as WebP or AVIF, the image's own quality is that format's; a GIF keeps its colours.
  it.each([
    ['photo.jpg', 'webp', 0, { jpgQuality: 70, pngQuality: 100, webpQuality: 0, avifQuality: 60 }],
    ['shot.png', 'avif', 35, { jpgQuality: 70, pngQuality: 100, webpQuality: 75, avifQuality: 35 }],
    ['anim.gif', 'webp', 32, { gifColors: 32, webpQuality: 75 }],
  ] as const)('%s written as %s at %i takes it in place of that format\'s quality', async (name, format, own, expected) => {
    const { ws, calls } = setup({ outputFormat: format })
    ws.addFiles([bytesFile(name, 100)])
    await calls[0].succeed(name, 50)
    ws.setOwnQuality(ws.images[0], own)
    expect(compressOf(calls[1])).toMatchObject(expected)
  })

  // A quality set for WebP may be out of JPEG's range once the format is kept again.
  it('is held within the range of the setting it stands in for', async () => {
    const { ws, calls, settings } = setup({ outputFormat: 'webp' })
    ws.addFiles([bytesFile('photo.jpg', 100)])
    await calls[0].succeed('photo.webp', 50)
    ws.setOwnQuality(ws.images[0], 0)
    await calls[1].succeed('photo.webp', 40)
    settings.current.outputFormat = 'keep'
    ws.compressAgain()
    expect(compressOf(calls[2])).toMatchObject({ outputFormat: 'keep', jpgQuality: 1 })
  })

  it('back to null follows the settings again', async () => {
    const { ws, calls } = setup({ jpegQuality: 60 })
    ws.addFiles([bytesFile('a.jpg', 100)])
    await calls[0].succeed('a.jpg', 50)
    ws.setOwnQuality(ws.images[0], 95)
    await calls[1].succeed('a.jpg', 80)
    ws.setOwnQuality(ws.images[0], null)
    expect(compressOf(calls[2])?.jpgQuality).toBe(60)
    ws.setOwnQuality(ws.images[0], null)
    expect(calls).toHaveLength(3)
  })

  it('drops the answer for a quality that was changed while it was computed, and asks again', async () => {
    const host = installFakeHost({ ReleaseImages: () => null })
    const { ws, calls } = setup()
    ws.addFiles([bytesFile('a.jpg', 1000)])
    await calls[0].succeed('a.jpg', 500, { file: held(1, 500) })
    const item = ws.images[0]
    ws.setOwnQuality(item, 50)
    ws.setOwnQuality(item, 40)
    // One in the engines at a time: the second waits for the first to come back.
    expect(calls).toHaveLength(2)
    await calls[1].succeed('a.jpg', 300, { file: held(2, 300) })
    expect(item.newSize).toBe(500)
    expect(item.status).toBe('working')
    expect(calls).toHaveLength(3)
    expect(compressOf(calls[2])?.jpgQuality).toBe(40)
    await calls[2].succeed('a.jpg', 200, { file: held(3, 200) })
    expect(item).toMatchObject({ status: 'done', newSize: 200, ownQuality: 40 })
    expect(ws.processing).toBe(false)
    await settle()
    const released = host.calls.filter((c) => c.method === 'ReleaseImages').flatMap((c) => c.args[0] as number[])
    expect(released.sort()).toEqual([1, 2])
  })

  it('drops a failure for a quality that was changed meanwhile', async () => {
    const { ws, calls } = setup()
    ws.addFiles([bytesFile('a.jpg', 1000)])
    await calls[0].succeed('a.jpg', 500)
    ws.setOwnQuality(ws.images[0], 50)
    ws.setOwnQuality(ws.images[0], 60)
    await calls[1].fail('坏文件')
    expect(ws.images[0]).toMatchObject({ status: 'working', error: '' })
    await calls[2].succeed('a.jpg', 400)
    expect(ws.images[0]).toMatchObject({ status: 'done', newSize: 400 })
  })

  it('takes the place of a compression handed to the engines ahead of its turn', async () => {
    const { ws, calls } = setup()
    ws.addFiles(['1.gif', '2.gif'].map((n) => bytesFile(n, 100)))
    // 2.gif waits, its compression already handed ahead.
    expect(calls.map((c) => c.file.name)).toEqual(['1.gif', '2.gif'])
    ws.setOwnQuality(ws.images[1], 16)
    expect(ws.images[1].status).toBe('pending')
    await calls[0].succeed('1.gif', 50)
    expect(calls).toHaveLength(3)
    expect(compressOf(calls[2])?.gifColors).toBe(16)
    await calls[1].succeed('2.gif', 90)
    expect(ws.images[1].status).toBe('working')
    await calls[2].succeed('2.gif', 30)
    expect(ws.images[1]).toMatchObject({ status: 'done', newSize: 30 })
  })

  it('is the JPEG quality of a later crop or resize, which keeps it', async () => {
    const { ws, calls } = setup()
    ws.addFiles([bytesFile('a.jpg', 1000)])
    await calls[0].succeed('a.jpg', 500)
    ws.setOwnQuality(ws.images[0], 88)
    await calls[1].succeed('a.jpg', 600)
    const geometry = ws.applyGeometry(ws.images[0], { crop: { enabled: true, region: { x: 0, y: 0, width: 5, height: 5 } } })
    expect(compressOf(calls[2])).toEqual({ enabled: false, jpgQuality: 88 })
    await calls[2].succeed('a.jpg', 700, { width: 5, height: 5 })
    await geometry
    expect(ws.images[0].ownQuality).toBe(88)
    expect(compressOf(calls[3])?.jpgQuality).toBe(88)
  })

  it.each([
    ['a PNG', 'a.png', 40],
    ['a JPEG without', 'a.jpg', null],
  ])('leaves the crop of %s own quality at 92', async (_, name, own) => {
    const { ws, calls } = setup()
    ws.addFiles([bytesFile(name, 1000)])
    await calls[0].succeed(name, 500)
    if (own !== null) {
      ws.setOwnQuality(ws.images[0], own)
      await calls[1].succeed(name, 500)
    }
    void ws.applyGeometry(ws.images[0], { resize: { width: 10 } })
    expect(compressOf(calls.at(-1)!)).toEqual({ enabled: false, jpgQuality: 92 })
  })
})

describe('compressing again after a change of settings', () => {
  // One finished image of each class.
  async function finishedBatch(start: Partial<Settings> = {}) {
    const ctx = setup(start)
    ctx.ws.addFiles(['a.jpg', 'b.png', 'c.gif', 'd.svg'].map((n) => bytesFile(n, 100)))
    for (const c of [...ctx.calls]) await c.succeed(c.file.name, 50)
    return ctx
  }

  it.each<[string, Partial<Settings>, string[]]>([
    ['JPEG quality', { jpegQuality: 80 }, ['a.jpg']],
    ['PNG quality', { pngQuality: 80 }, ['b.png']],
    ['GIF colours', { gifColors: 128 }, ['c.gif']],
    ['longest side', { maxEdge: 800 }, ['a.jpg', 'b.png', 'c.gif']],
    ['photo information', { keepMetadata: true }, ['a.jpg']],
    ['minimum saving', { minSaving: 5 }, ['a.jpg', 'b.png', 'c.gif', 'd.svg']],
    ['kept folders', { keepFolders: true }, []],
    ['export folder', { exportFolder: '/out' }, []],
    ['trash', { trashOriginals: true }, []],
    ['output format', { outputFormat: 'webp' }, ['a.jpg', 'b.png']],
    ['WebP quality while formats are kept', { webpQuality: 90 }, []],
    ['AVIF quality while formats are kept', { avifQuality: 30 }, []],
  ])('a change of %s makes outdated and compresses again exactly %j', async (_, change, names) => {
    const { ws, calls, settings } = await finishedBatch()
    Object.assign(settings.current, change)
    expect(ws.outdatedCount).toBe(names.length)
    ws.compressAgain()
    const again = calls.slice(4)
    expect(again.map((c) => c.file.name)).toEqual(names)
    for (const c of again) await c.succeed(c.file.name, 40)
    expect(ws.outdatedCount).toBe(0)
    expect(ws.images.map((i) => i.status)).toEqual(['done', 'done', 'done', 'done'])
  })

  // JPEG and PNG written as WebP: their own format's quality no longer counts, but an animated
  // PNG keeps its format and with it the PNG quality.
  it.each<[string, Partial<Settings>, string[]]>([
    ['WebP quality', { webpQuality: 90 }, ['a.jpg', 'b.png']],
    ['AVIF quality', { avifQuality: 30 }, []],
    ['output format', { outputFormat: 'avif' }, ['a.jpg', 'b.png']],
    ['output format back to keep', { outputFormat: 'keep' }, ['a.jpg', 'b.png']],
    ['JPEG quality', { jpegQuality: 80 }, []],
    ['PNG quality', { pngQuality: 80 }, ['b.png']],
    ['GIF colours', { gifColors: 128 }, ['c.gif']],
    ['photo information', { keepMetadata: true }, ['a.jpg', 'b.png']],
  ])('with WebP output, a change of %s compresses again exactly %j', async (_, change, names) => {
    const { ws, calls, settings } = await finishedBatch({ outputFormat: 'webp' })
    Object.assign(settings.current, change)
    expect(ws.outdatedCount).toBe(names.length)
    ws.compressAgain()
    expect(calls.slice(4).map((c) => c.file.name)).toEqual(names)
    for (const c of calls.slice(4)) expect(compressOf(c)).toMatchObject({ ...change })
  })

  it('compresses again with the new values', async () => {
    const { ws, calls, settings } = await finishedBatch()
    settings.current.jpegQuality = 90
    settings.current.maxEdge = 640
    ws.compressAgain()
    expect(compressOf(lastCallFor(calls, 'a.jpg'))).toMatchObject({ jpgQuality: 90, maxEdge: 640 })
    expect(ws.images.map((i) => i.status)).toEqual(['working', 'working', 'working', 'done'])
  })

  it('counts no image whose own quality stands in for the changed setting', async () => {
    const { ws, calls, settings } = await finishedBatch()
    ws.setOwnQuality(ws.images[0], 75)
    await calls[4].succeed('a.jpg', 45)
    settings.current.jpegQuality = 30
    expect(ws.outdatedCount).toBe(0)
    settings.current.keepMetadata = true
    expect(ws.outdatedCount).toBe(1)
    ws.compressAgain()
    expect(compressOf(calls[5])).toMatchObject({ jpgQuality: 75, keepMetadata: true })
  })

  it('counts failed and waiting images too, and a running one goes again once it is back', async () => {
    const { ws, calls, settings } = setup()
    ws.addFiles(['1.jpg', '2.jpg', '3.jpg', '4.jpg'].map((n) => bytesFile(n, 100)))
    await calls[0].fail('坏文件')
    // 1 failed, 2 and 3 running, 4 waiting (handed ahead).
    expect(ws.images.map((i) => i.status)).toEqual(['error', 'working', 'working', 'pending'])
    settings.current.jpegQuality = 50
    expect(ws.outdatedCount).toBe(4)
    ws.compressAgain()
    expect(ws.outdatedCount).toBe(0)
    const quality = (name: string) => compressOf(lastCallFor(calls, name))?.jpgQuality
    expect(quality('1.jpg')).toBe(50)
    await calls.find((c) => c.file.name === '2.jpg')!.succeed('2.jpg', 60)
    expect(ws.images[1].status).toBe('pending')
    // Everything still in flight finishes; what was computed with 70 is asked again with 50.
    while (calls.some((c) => !c.settled)) await calls.find((c) => !c.settled)!.succeed('x.jpg', 40)
    expect(['1.jpg', '2.jpg', '3.jpg', '4.jpg'].map(quality)).toEqual([50, 50, 50, 50])
    expect(ws.images.map((i) => [i.status, i.newSize])).toEqual(Array(4).fill(['done', 40]))
    expect(ws.processing).toBe(false)
  })
})

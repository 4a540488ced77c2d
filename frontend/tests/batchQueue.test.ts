import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { formatClassOf } from '../src/lib/imageName'
import { toasts } from '../src/stores/toast'
import { createWorkspace } from '../src/stores/workspace'
import type { ImageItem } from '../src/stores/workspace/items'
import { bytesFile, countingPreviews, manualPool, settle } from './batchFakes'

function setup(probe = () => Promise.resolve({ width: 0, height: 0 })) {
  const { pool, calls } = manualPool()
  const previews = countingPreviews()
  const ws = createWorkspace({ pool, previews, thumbnail: vi.fn(probe) })
  return { ws, calls, previews, pool }
}

const statuses = (items: readonly ImageItem[]) => items.map((i) => i.status)

beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  toasts.splice(0)
})

describe('format classes', () => {
  it.each([
    ['photo.JPEG', 'jpg'],
    ['photo.jpg', 'jpg'],
    ['logo.PNG', 'png'],
    ['anim.Gif', 'gif'],
    ['icon.svg', 'svg'],
    ['odd.webp', 'jpg'],
    ['a.svg.png', 'png'],
    ['gif', 'gif'],
  ])('%s falls into %s', (name, cls) => {
    expect(formatClassOf(name)).toBe(cls)
  })
})

describe('queues per format', () => {
  it('runs one GIF at a time; the next starts when the previous ends, with or without success', async () => {
    const { ws, calls } = setup()
    ws.addFiles(['a.gif', 'b.gif', 'c.gif'].map((n) => bytesFile(n, 100)))
    expect(statuses(ws.images)).toEqual(['working', 'pending', 'pending'])
    // b is handed to the engines ahead of its turn; it still shows as pending.
    expect(calls.map((c) => c.file.name)).toEqual(['a.gif', 'b.gif'])

    await calls[0].fail('gifsicle 失败')
    expect(statuses(ws.images)).toEqual(['error', 'working', 'pending'])
    expect(ws.images[0].error).toBe('gifsicle 失败')

    await calls[1].succeed('b.gif', 50)
    expect(statuses(ws.images)).toEqual(['error', 'done', 'working'])
    await calls[2].succeed('c.gif', 50)
    expect(statuses(ws.images)).toEqual(['error', 'done', 'done'])
    expect(ws.processing).toBe(false)
  })

  it('keeps two JPEGs and two PNGs working and three JPEGs waiting, classes independent', async () => {
    const { ws, calls } = setup()
    const names = ['1.jpg', '2.JPEG', '3.jpeg', 'p1.png', '4.jpg', 'p2.PNG', '5.jpg']
    ws.addFiles(names.map((n) => bytesFile(n, 100)))
    expect(ws.images.map((i) => [i.name, i.status])).toEqual([
      ['1.jpg', 'working'],
      ['2.JPEG', 'working'],
      ['3.jpeg', 'pending'],
      ['p1.png', 'working'],
      ['4.jpg', 'pending'],
      ['p2.PNG', 'working'],
      ['5.jpg', 'pending'],
    ])
    expect(ws.images.map((i) => i._queued)).toEqual([false, false, true, false, true, false, true])

    // Finishing PNGs frees no JPEG slot.
    await calls.find((c) => c.file.name === 'p1.png')!.succeed('p1.png', 10)
    expect(ws.images[2].status).toBe('pending')

    // A failed JPEG frees its slot for the first waiting one, in order.
    await calls[0].fail('坏文件')
    expect(ws.images[2].status).toBe('working')
    expect(ws.images[4].status).toBe('pending')
    // As many waiting JPEGs as the class has slots are handed to the engines ahead of their
    // turn, in queue order.
    expect(calls.map((c) => c.file.name)).toEqual(['1.jpg', '2.JPEG', '3.jpeg', 'p1.png', '4.jpg', 'p2.PNG', '5.jpg'])
  })

  it('asks for compression with the default settings and the probed size as the initial size', async () => {
    const { ws, calls } = setup(() => Promise.resolve({ width: 640, height: 480 }))
    // Two SVGs fill their class and the next two are handed ahead at once, so the fifth is asked
    // for only when a slot frees, after its probe has finished.
    ws.addFiles(['a.svg', 'b.svg', 'c.svg', 'd.svg', 'e.svg'].map((n) => bytesFile(n, 10)))
    expect(calls[0].size).toEqual({ width: 0, height: 0 })
    expect(calls).toHaveLength(4)
    await settle()
    expect(ws.images.map((i) => [i.width, i.height])).toEqual(Array(5).fill([640, 480]))
    await calls[0].succeed('a.svg', 5)
    expect(calls[4].file.name).toBe('e.svg')
    expect(calls[4].size).toEqual({ width: 640, height: 480 })
    expect(calls[4].ops).toEqual({
      compress: {
        enabled: true,
        jpgQuality: 70,
        pngQuality: 100,
        gifColors: 256,
        maxEdge: 0,
        keepMetadata: false,
        outputFormat: 'keep',
        webpQuality: 75,
        avifQuality: 60,
      },
      resize: { width: null, height: null },
      crop: { enabled: false, region: null },
    })
  })

  it('counts as processing from queueing until the last task ends', async () => {
    const { ws, calls } = setup()
    expect(ws.processing).toBe(false)
    ws.addFiles([bytesFile('a.gif', 10), bytesFile('b.gif', 10)])
    expect(ws.processing).toBe(true)
    await calls[0].succeed('a.gif', 5)
    expect(ws.processing).toBe(true)
    await calls[1].fail('x')
    expect(ws.processing).toBe(false)
  })
})

describe('compression outcome', () => {
  it.each([
    ['smaller: the result is stored', 60, false],
    ['equal: the source is kept', 100, true],
    ['larger: the source is kept', 130, true],
  ])('%s', async (_, resultSize, kept) => {
    const { ws, calls, previews } = setup()
    const source = bytesFile('photo.jpg', 100, 'image/jpeg')
    ws.addFiles([source])
    await calls[0].succeed('photo-min.jpg', resultSize, { mimeType: 'image/jpeg' })
    const item = ws.images[0]
    expect(item.status).toBe('done')
    expect(item.keptOriginal).toBe(kept)
    if (kept) {
      expect(item.resultBlob).toBe(source)
      expect(item.outName).toBe('photo.jpg')
      expect(item.newSize).toBe(100)
      expect(item.resultUrl).toBe(item.fullUrl)
      expect(previews.create).toHaveBeenCalledTimes(1)
    } else {
      expect(item.resultBlob?.name).toBe('photo-min.jpg')
      expect(item.outName).toBe('photo-min.jpg')
      expect(item.newSize).toBe(resultSize)
      expect(item.resultUrl).toBe(previews.created[1])
      expect(item.resultUrl).not.toBe(item.fullUrl)
    }
    expect(item.error).toBe('')
  })

  it('records a failure without a message as an empty error', async () => {
    const { ws, calls } = setup()
    ws.addFiles([bytesFile('a.png', 10)])
    await calls[0].fail('')
    expect(ws.images[0]).toMatchObject({ status: 'error', error: '', newSize: 0, resultBlob: null })
  })

  it('creates items with every field as received', () => {
    const { ws, previews } = setup()
    ws.addFiles([{ file: bytesFile('a.gif', 10), sourcePath: '/pics/a.gif' }, bytesFile('b.gif', 10)])
    const [a, b] = ws.images
    expect(Object.keys(a)).toEqual([
      'id', 'file', 'name', 'outName', 'thumbUrl', 'fullUrl', 'width', 'height', 'status',
      'resultBlob', 'resultUrl', 'newSize', 'error', 'sourcePath', 'keptOriginal', '_queued',
      'settings', 'ownQuality',
    ])
    expect(a).toMatchObject({
      id: 1,
      name: 'a.gif',
      outName: 'a.gif',
      // A raster's thumbnail comes from its probe, never from its full-size bytes.
      thumbUrl: '',
      fullUrl: previews.created[0],
      sourcePath: '/pics/a.gif',
      status: 'working',
    })
    expect(b).toMatchObject({ id: 2, sourcePath: '', status: 'pending', _queued: true })
  })

  it('never reuses ids, not even after clearing', () => {
    const { ws } = setup()
    ws.addFiles([bytesFile('a.png', 1), bytesFile('a.png', 1)])
    ws.clearAll()
    ws.addFiles([bytesFile('b.png', 1)])
    expect(ws.images.map((i) => i.id)).toEqual([3])
  })
})

describe('removal and clearing', () => {
  it('releases each distinct handle once: a kept source shares its result handle', async () => {
    const { ws, calls, previews } = setup()
    ws.addFiles([bytesFile('a.png', 10), bytesFile('b.png', 10)])
    await calls[0].succeed('a.png', 10) // kept: resultUrl is fullUrl
    await calls[1].succeed('b.png', 5) // own result handle
    const [a, b] = ws.images
    ws.removeImage(a)
    expect([...previews.released]).toEqual([[a.fullUrl, 1]])
    ws.clearAll()
    expect(previews.live()).toEqual([])
    expect([...previews.released.values()].every((n) => n === 1)).toBe(true)
    expect(previews.released.has(b.resultUrl)).toBe(true)
    expect(ws.images).toHaveLength(0)
  })

  it('drops the outcome of work for a removed item and frees its slot', async () => {
    const { ws, calls, previews } = setup()
    ws.addFiles([bytesFile('a.gif', 10), bytesFile('b.gif', 10)])
    const a = ws.images[0]
    ws.removeImage(a)
    expect(ws.processing).toBe(true)
    await calls[0].succeed('a.gif', 5)
    expect(a.status).toBe('working')
    expect(a.resultUrl).toBe('')
    expect(previews.create).toHaveBeenCalledTimes(2)
    expect(ws.images[0].status).toBe('working')
    expect(ws.images.map((i) => i.name)).toEqual(['b.gif'])
  })

  it('clearing while items wait empties the list at once; processing ends with the dropped work', async () => {
    const { ws, calls } = setup()
    ws.addFiles(['a.gif', 'b.gif', 'c.gif'].map((n) => bytesFile(n, 10)))
    ws.clearAll()
    expect(ws.images).toHaveLength(0)
    expect(ws.processing).toBe(true)
    await calls[0].succeed('a.gif', 5)
    await calls[1].fail('x')
    expect(ws.processing).toBe(true)
    await calls[2].succeed('c.gif', 5)
    expect(ws.processing).toBe(false)
  })

  it.each([
    ['removing the shown item closes the detail', (ws: any, a: ImageItem) => ws.removeImage(a), null],
    ['removing another item keeps it', (ws: any, _: ImageItem, b: ImageItem) => ws.removeImage(b), 1],
    ['clearing closes it', (ws: any) => ws.clearAll(), null],
  ])('%s', (_, act, expected) => {
    const { ws } = setup()
    ws.addFiles([bytesFile('a.png', 1), bytesFile('b.png', 1)])
    const [a, b] = ws.images
    ws.openDetail(a)
    expect(ws.detailImage).toBe(a)
    act(ws, a, b)
    expect(ws.detailId).toBe(expected)
    expect(ws.detailImage?.id ?? null).toBe(expected)
  })

  it('openDetail without an item changes nothing; closeDetail clears the selection', () => {
    const { ws } = setup()
    ws.addFiles([bytesFile('a.png', 1)])
    ws.openDetail(ws.images[0])
    ws.openDetail(null)
    expect(ws.detailId).toBe(1)
    ws.closeDetail()
    expect(ws.detailImage).toBeNull()
  })
})

describe('applyGeometry', () => {
  async function doneItem(size = 1000) {
    const ctx = setup(() => Promise.resolve({ width: 1000, height: 800 }))
    ctx.ws.addFiles([{ file: bytesFile('photo.jpg', size, 'image/jpeg'), sourcePath: '/p/photo.jpg' }])
    await settle()
    await ctx.calls[0].succeed('photo.jpg', 400, { mimeType: 'image/jpeg' })
    return { ...ctx, item: ctx.ws.images[0] }
  }

  it('refuses an item that is working, with a toast, and leaves it unchanged', async () => {
    const { ws, calls } = setup()
    ws.addFiles([bytesFile('a.png', 10)])
    await ws.applyGeometry(ws.images[0], { resize: { width: 10, height: null } })
    expect(toasts.map((t) => [t.type, t.message])).toEqual([['error', '图片处理中，请稍候再试']])
    expect(calls).toHaveLength(1)
  })

  it.each([
    ['a region with crop disabled', { crop: { enabled: false, region: { x: 1, y: 1, width: 5, height: 5 } } }],
    ['crop enabled without a region', { crop: { enabled: true } }],
    ['zero and negative sizes', { resize: { width: 0, height: -3 } }],
    ['an empty request', {}],
  ])('does nothing for %s', async (_, request) => {
    const { ws, calls, item } = await doneItem()
    const before = { ...item }
    await ws.applyGeometry(item, request)
    expect(calls).toHaveLength(1)
    expect({ ...item }).toEqual(before)
    expect(toasts).toHaveLength(0)
  })

  it('ignores a missing item', async () => {
    const { ws, calls } = await doneItem()
    await ws.applyGeometry(null, { resize: { width: 10 } })
    expect(calls).toHaveLength(1)
  })

  it.each([
    [
      'a crop',
      { crop: { enabled: true, region: { x: 100, y: 80, width: 800, height: 640 } } },
      { enabled: true, region: { x: 100, y: 80, width: 800, height: 640 } },
      { width: null, height: null },
    ],
    [
      'a resize by width',
      { resize: { width: 800, height: null } },
      { enabled: false, region: null },
      { width: 800, height: null },
    ],
    [
      'a resize with a negative height passed on',
      { resize: { width: 500, height: -1 } },
      { enabled: false, region: null },
      { width: 500, height: -1 },
    ],
  ])('sends %s without compression at quality 92', async (_, request, crop, resize) => {
    const { ws, calls, item } = await doneItem()
    const pending = ws.applyGeometry(item, request)
    expect(item.status).toBe('working')
    expect(ws.processing).toBe(false)
    expect(calls[1].ops).toEqual({ crop, resize, compress: { enabled: false, jpgQuality: 92 } })
    expect(calls[1].size).toEqual({ width: 1000, height: 800 })
    await calls[1].fail('裁剪区域无效')
    await pending
  })

  it('replaces the source, resets the result, releases old handles once and compresses again', async () => {
    const { ws, calls, item, previews } = await doneItem()
    const old = [item.fullUrl, item.resultUrl]
    const pending = ws.applyGeometry(item, { crop: { enabled: true, region: { x: 0, y: 0, width: 10, height: 10 } } })
    await calls[1].succeed('photo_crop.jpg', 600, { mimeType: '', width: 800, height: 640 })
    await pending
    expect(old.map((u) => previews.released.get(u))).toEqual([1, 1])
    expect(item.file.name).toBe('photo_crop.jpg')
    expect(item.file.type).toBe('image/jpeg')
    expect(item.file.size).toBe(600)
    expect(item).toMatchObject({
      name: 'photo_crop.jpg',
      outName: 'photo.jpg',
      width: 800,
      height: 640,
      resultBlob: null,
      resultUrl: '',
      newSize: 0,
      keptOriginal: false,
      sourcePath: '/p/photo.jpg',
      status: 'working',
    })
    expect(calls[2].file).toBe(item.file)
    expect(calls[2].size).toEqual({ width: 800, height: 640 })
    // The renewed compression compares with the cropped file.
    await calls[2].succeed('photo_crop.jpg', 600)
    expect(item).toMatchObject({ status: 'done', keptOriginal: true, newSize: 600, outName: 'photo_crop.jpg' })
    expect(item.resultUrl).toBe(item.fullUrl)
    ws.removeImage(item)
    expect(previews.live()).toEqual([])
  })

  it('a failure keeps the source and the earlier result and shows the message on the item', async () => {
    const { ws, calls, item } = await doneItem()
    const file = item.file
    const pending = ws.applyGeometry(item, { resize: { width: 10, height: 10 } })
    await calls[1].fail('尺寸无效')
    await pending
    expect(item.file).toBe(file)
    expect(item).toMatchObject({ status: 'error', error: '尺寸无效', name: 'photo.jpg', width: 1000, height: 800, newSize: 400 })
  })

  it('a waiting item takes the new file: it is not queued twice', async () => {
    const { ws, calls } = setup()
    ws.addFiles([bytesFile('a.gif', 100), bytesFile('b.gif', 100)])
    const b = ws.images[1]
    const pending = ws.applyGeometry(b, { resize: { width: 10 } })
    expect(b.status).toBe('working')
    await calls[2].succeed('b_small.gif', 40, { mimeType: 'image/gif', width: 10, height: 10 })
    await pending
    expect(b.status).toBe('pending')
    await calls[0].succeed('a.gif', 50)
    // b was handed ahead with its old file; its turn asks again with the new one.
    expect(calls.map((c) => [c.file.name, c.ops.compress?.enabled])).toEqual([
      ['a.gif', true],
      ['b.gif', true],
      ['b.gif', false],
      ['b_small.gif', true],
    ])
    await calls[1].succeed('b.gif', 1)
    expect(b.status).toBe('working')
    await calls[3].succeed('b_small.gif', 30)
    expect(calls).toHaveLength(4)
    expect(b).toMatchObject({ status: 'done', newSize: 30 })
    expect(ws.processing).toBe(false)
  })

  it('drops the outcome for an item removed while its geometry runs', async () => {
    const { ws, calls, item, previews } = await doneItem()
    const pending = ws.applyGeometry(item, { resize: { width: 10 } })
    ws.removeImage(item)
    const made = previews.created.length
    await calls[1].succeed('x.jpg', 5)
    await pending
    expect(previews.created.length).toBe(made)
    expect(calls).toHaveLength(2)
    expect(previews.live()).toEqual([])
  })
})

describe('derived counts', () => {
  it('doneCount and totalSave follow finished items only', async () => {
    const { ws, calls } = setup()
    expect(ws.totalSave).toBe('')
    ws.addFiles([bytesFile('a.gif', 100_000), bytesFile('b.png', 300_000), bytesFile('c.png', 50)])
    expect(ws.doneCount).toBe(0)
    expect(ws.totalSave).toBe('')
    await calls[1].succeed('b.png', 150_000)
    await calls[0].succeed('a.gif', 50_000)
    await calls[2].fail('x')
    expect(ws.doneCount).toBe(2)
    expect(ws.totalSave).toBe('节省 50.0%')
  })
})

describe('keeping the engines fed', () => {
  it('a class at its limit has one more task per slot at the engines, shown as pending, in queue order', async () => {
    const { ws, calls } = setup()
    ws.addFiles(['1', '2', '3', '4', '5', '6', '7'].map((n) => bytesFile(`${n}.jpg`, 10)))
    const inFlight = () => calls.filter((c) => !c.settled).map((c) => c.file.name)
    for (let round = 0; round < 4; round++) {
      expect(ws.images.filter((i) => i.status === 'working')).toHaveLength(2)
      const statusOf = (name: string) => ws.images.find((i) => i.name === name)!.status
      expect(inFlight().map(statusOf)).toEqual(['working', 'working', 'pending', 'pending'])
      expect(inFlight()).toHaveLength(4)
      await calls.find((c) => !c.settled)!.succeed('x.jpg', 1)
    }
    expect(calls.map((c) => c.file.name)).toEqual(['1.jpg', '2.jpg', '3.jpg', '4.jpg', '5.jpg', '6.jpg', '7.jpg'])
    expect(inFlight()).toEqual(['5.jpg', '6.jpg', '7.jpg'])
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { emit } from '../src/bridge/events'
import { FILE_DROP_EVENT } from '../src/bridge/fileDrop'
import { pastedFiles, screenshotName } from '../src/intake/paste'
import { FETCH_AHEAD, recordsToFiles } from '../src/intake/records'
import { toasts } from '../src/stores/toast'
import { createWorkspace, type Workspace } from '../src/stores/workspace'
import { countingPreviews, manualPool, settle } from './batchFakes'
import { installFakeHost, type HostMethod } from './fakeHost'

let lastRef = 0
/** A loaded file as the host lists it: held there, behind its address. */
const record = (id: string, name: string, mimeType = 'image/png') => {
  const ref = ++lastRef
  return { id, name, mimeType, url: `app://mqdz/held/${ref}`, ref, size: 3 }
}
const PASTED_AT = new Date(2026, 11, 15, 10, 7, 8)

function dragEvent(type: string, types: string[]): Event {
  const e = new Event(type, { bubbles: true, cancelable: true })
  Object.defineProperty(e, 'dataTransfer', { value: { types, dropEffect: 'none' } })
  return e
}

function pasteEvent(types: string[]): Event {
  const e = new Event('paste', { bubbles: true, cancelable: true })
  Object.defineProperty(e, 'clipboardData', { value: { types } })
  return e
}

async function started(methods: Record<string, HostMethod>, ready = true) {
  const host = installFakeHost(methods)
  const { pool } = manualPool()
  pool.allReady = vi.fn(() => Promise.resolve(ready))
  const ws = createWorkspace({
    pool,
    previews: countingPreviews(),
    thumbnail: () => Promise.resolve({ width: 1, height: 1 }),
    intake: { now: () => PASTED_AT },
  })
  await ws.start()
  return { ws, host, pool }
}

let current: Workspace | null = null
beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  current?.stop()
  current = null
  delete window.webkit
  toasts.splice(0)
})

describe('records to files', () => {
  it('takes name, type, size and path; skips records without a name or an address', async () => {
    const files = await recordsToFiles([
      record('/a/photo.JPG', 'photo.JPG', 'image/jpeg'),
      { id: '/a/x.png', name: '', mimeType: 'image/png', url: 'app://mqdz/held/90', ref: 90 },
      { id: '/a/y.png', name: 'y.png', mimeType: 'image/png' },
      { name: 'raw.png', mimeType: '', url: 'app://mqdz/held/91', ref: 91, size: 'x' },
    ])
    expect(files.map((f) => [f.file.name, f.file.type, f.file.size, f.sourcePath])).toEqual([
      ['photo.JPG', 'image/jpeg', 3, '/a/photo.JPG'],
      ['raw.png', 'application/octet-stream', 0, ''],
    ])
  })
})

describe('records with their bytes behind an address', () => {
  afterEach(() => {
    vi.unstubAllGlobals()
  })

  // Answers each address after a delay that shrinks along the list, so that later fetches end
  // first; an address not in `bytes` answers 404, as one fetched already does.
  function hostAddresses(bytes: Record<string, number[]>) {
    let running = 0
    let most = 0
    const fetch = vi.fn(async (url: string) => {
      running++
      most = Math.max(most, running)
      await new Promise((r) => setTimeout(r, 40 - Object.keys(bytes).indexOf(url)))
      running--
      const body = bytes[url]
      return body
        ? { ok: true, status: 200, blob: async () => new Blob([new Uint8Array(body)]) }
        : { ok: false, status: 404, blob: async () => new Blob([]) }
    })
    vi.stubGlobal('fetch', fetch)
    return { fetch, most: () => most }
  }

  it('fetches in record order and skips bytes that can no longer be had', async () => {
    const host = hostAddresses({ 'app://mqdz/loaded/1': [1], 'app://mqdz/loaded/3': [3, 3] })
    const files = await recordsToFiles([
      { id: '/p/a.png', name: 'a.png', mimeType: 'image/png', url: 'app://mqdz/loaded/1' },
      { id: '/p/b.png', name: 'b.png', mimeType: 'image/png', url: 'app://mqdz/loaded/2' },
      { id: '', name: '', mimeType: '', url: '' },
      { id: '/p/c.gif', name: 'c.gif', mimeType: '', url: 'app://mqdz/loaded/3' },
    ])
    expect(files.map((f) => [f.file.name, f.file.type, f.sourcePath])).toEqual([
      ['a.png', 'image/png', '/p/a.png'],
      ['c.gif', 'application/octet-stream', '/p/c.gif'],
    ])
    expect([...new Uint8Array(await (files[1].file as File).arrayBuffer())]).toEqual([3, 3])
    expect(host.fetch).toHaveBeenCalledTimes(3)
  })

  it('leaves files the host holds with the host: listed at once, nothing fetched', async () => {
    const host = hostAddresses({ 'app://mqdz/loaded/1': [1] })
    const files = await recordsToFiles([
      { id: '/p/big.jpg', name: 'big.jpg', mimeType: 'image/jpeg', url: 'app://mqdz/held/4', ref: 4, size: 24_000_000 },
      { id: '/p/a.png', name: 'a.png', mimeType: 'image/png', url: 'app://mqdz/loaded/1' },
      { id: '/p/odd.png', name: 'odd.png', mimeType: 'image/png', url: 'app://mqdz/held/5', ref: 5, size: 'x' },
    ])
    expect(files).toEqual([
      {
        file: { name: 'big.jpg', type: 'image/jpeg', size: 24_000_000, url: 'app://mqdz/held/4', ref: 4 },
        sourcePath: '/p/big.jpg',
      },
      { file: expect.any(File), sourcePath: '/p/a.png' },
      { file: { name: 'odd.png', type: 'image/png', size: 0, url: 'app://mqdz/held/5', ref: 5 }, sourcePath: '/p/odd.png' },
    ])
    expect(host.fetch.mock.calls.map(([url]) => url)).toEqual(['app://mqdz/loaded/1'])
  })

  it('keeps a bounded number of fetches running for a large load', async () => {
    const bytes = Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`app://mqdz/loaded/${i}`, [i]]))
    const host = hostAddresses(bytes)
    const files = await recordsToFiles(Object.keys(bytes).map((url, i) => ({ id: `/p/${i}.jpg`, name: `${i}.jpg`, url })))
    expect(files.map((f) => f.sourcePath)).toEqual(Object.keys(bytes).map((_, i) => `/p/${i}.jpg`))
    expect(host.most()).toBeGreaterThan(1)
    expect(host.most()).toBeLessThanOrEqual(FETCH_AHEAD + 1)
  })
})

describe('addFiles name filter', () => {
  it.each([
    [['photo.JPG', 'notes.txt', 'icon.Svg'], ['photo.JPG', 'icon.Svg']],
    [['a.jpeg', 'b.PnG', 'c.gif', 'd.svg'], ['a.jpeg', 'b.PnG', 'c.gif', 'd.svg']],
    [['png', 'a.png.txt', 'b.webp', '.jpgx', 'c.jpg '], []],
    [['.png'], ['.png']],
  ])('%j keeps %j', (names, kept) => {
    const ws = createWorkspace({ pool: manualPool().pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }) })
    ws.addFiles(names.map((n) => new File([new Uint8Array(1)], n, { type: 'image/png' })))
    expect(ws.images.map((i) => i.name)).toEqual(kept)
  })

  it('adds the same file twice as two independent items', () => {
    const ws = createWorkspace({ pool: manualPool().pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }) })
    const f = new File([new Uint8Array(1)], 'a.png')
    ws.addFiles([f, f])
    expect(ws.images.map((i) => i.id)).toEqual([1, 2])
    expect(ws.images[0].fullUrl).not.toBe(ws.images[1].fullUrl)
  })

  it('keeps 0 × 0 when the size probe fails', async () => {
    const ws = createWorkspace({ pool: manualPool().pool, previews: countingPreviews(), thumbnail: () => Promise.reject(new Error('x')) })
    ws.addFiles([new File([new Uint8Array(1)], 'a.png')])
    await settle()
    expect([ws.images[0].width, ws.images[0].height]).toEqual([0, 0])
  })
})

describe('picking and host drops', () => {
  it('picks through the dialog and keeps each source path', async () => {
    const { ws } = await started({
      OpenImageFiles: () => [record('/p/a.png', 'a.png'), record('/p/n.txt', 'n.txt', 'text/plain')],
    })
    current = ws
    await ws.pickFiles()
    expect(ws.images.map((i) => [i.name, i.sourcePath])).toEqual([['a.png', '/p/a.png']])
  })

  it.each<[string, HostMethod]>([
    ['cancelled (empty list)', () => []],
    ['cancelled (null)', () => null],
  ])('a dialog %s adds nothing and says nothing', async (_, answer) => {
    const { ws } = await started({ OpenImageFiles: answer })
    current = ws
    await ws.pickFiles()
    expect(ws.images).toHaveLength(0)
    expect(toasts).toHaveLength(0)
  })

  it('when the host fails: one toast without prefix, nothing added', async () => {
    const { ws } = await started({
      OpenImageFiles: () => {
        throw new Error('打开文件对话框失败: 无窗口')
      },
    })
    current = ws
    await ws.pickFiles()
    expect(ws.images).toHaveLength(0)
    expect(toasts.map((t) => [t.type, t.message])).toEqual([['error', '打开文件对话框失败: 无窗口']])
  })

  it('does nothing while the engines are not ready: no dialog, no load', async () => {
    const { ws, host } = await started({ OpenImageFiles: () => [], LoadImageFiles: () => [] }, false)
    current = ws
    await ws.pickFiles()
    emit(FILE_DROP_EVENT, JSON.stringify({ x: 1, y: 2, paths: ['/p'] }))
    await settle()
    expect(host.calls).toEqual([])
    expect(ws.images).toHaveLength(0)
  })

  it('loads dropped paths through the host and ends the drag display', async () => {
    const { ws, host } = await started({
      LoadImageFiles: (paths: string[]) =>
        paths[0] === '/dir' ? [record('/dir/photo.JPG', 'photo.JPG'), record('/dir/notes.txt', 'notes.txt'), record('/dir/icon.Svg', 'icon.Svg')] : [],
    })
    current = ws
    window.dispatchEvent(dragEvent('dragenter', ['Files']))
    expect(ws.isDragging).toBe(true)
    emit(FILE_DROP_EVENT, JSON.stringify({ x: 5, y: 6, paths: ['/dir'] }))
    expect(ws.isDragging).toBe(false)
    await settle()
    expect(host.calls.filter((c) => c.method === 'LoadImageFiles').map((c) => c.args)).toEqual([[['/dir']]])
    expect(ws.images.map((i) => [i.name, i.sourcePath])).toEqual([
      ['photo.JPG', '/dir/photo.JPG'],
      ['icon.Svg', '/dir/icon.Svg'],
    ])
    expect(toasts).toHaveLength(0)
  })

  it('loads the files the program was started with once, like a drop', async () => {
    const { ws, host } = await started({
      TakeLaunchPaths: () => ['/pics/a.png', '/pics/dir'],
      LoadImageFiles: () => [record('/pics/a.png', 'a.png'), record('/pics/dir/b.gif', 'b.gif', 'image/gif')],
    })
    current = ws
    await settle()
    expect(host.calls.map((c) => [c.method, c.args])).toEqual([
      ['TakeLaunchPaths', []],
      ['LoadImageFiles', [['/pics/a.png', '/pics/dir']]],
    ])
    expect(ws.images.map((i) => [i.name, i.sourcePath])).toEqual([
      ['a.png', '/pics/a.png'],
      ['b.gif', '/pics/dir/b.gif'],
    ])
  })

  it('an empty drop calls nothing; a failing load shows its message', async () => {
    const { ws, host } = await started({
      LoadImageFiles: () => {
        throw new Error('读取文件失败 (/x.png): 权限不足')
      },
    })
    current = ws
    emit(FILE_DROP_EVENT, JSON.stringify({ x: 0, y: 0, paths: [] }))
    await settle()
    expect(host.calls.some((c) => c.method === 'LoadImageFiles')).toBe(false)
    emit(FILE_DROP_EVENT, JSON.stringify({ x: 0, y: 0, paths: ['/x.png'] }))
    await settle()
    expect(toasts.map((t) => [t.type, t.message])).toEqual([['error', '读取文件失败 (/x.png): 权限不足']])
  })
})

describe('paste', () => {
  it.each([
    ['PNG data', 'image/png', '截图 2026-12-15 10-07-08.png'],
    ['JPEG data', 'image/jpeg', '截图 2026-12-15 10-07-08.jpg'],
    ['BMP data', 'image/bmp', '截图 2026-12-15 10-07-08.bmp'],
  ])('names %s by the paste time', (_, type, name) => {
    expect(screenshotName(PASTED_AT, type)).toBe(name)
  })

  it('pads single digits', () => {
    expect(screenshotName(new Date(2026, 0, 2, 3, 4, 5), 'image/png')).toBe('截图 2026-01-02 03-04-05.png')
  })

  // The host serves pasted bytes at addresses, each once; any other address answers 404.
  function servePasted(bytes: Record<string, number[]>) {
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        const body = bytes[url]
        delete bytes[url]
        return body
          ? { ok: true, status: 200, blob: async () => new Blob([new Uint8Array(body)]) }
          : { ok: false, status: 404, blob: async () => new Blob([]) }
      }),
    )
  }
  afterEach(() => {
    vi.unstubAllGlobals()
  })
  const at = (n: number) => `app://mqdz/loaded/${n}`

  it.each([
    [
      'files take precedence over image data',
      { files: [{ name: 'a.gif', mimeType: 'image/gif', url: at(1) }], images: [{ mimeType: 'image/png', url: at(2) }] },
      [['a.gif', 'image/gif', [1]]],
    ],
    [
      'image data enters as a named file',
      { files: [], images: [{ mimeType: 'image/png', url: at(2) }] },
      [['截图 2026-12-15 10-07-08.png', 'image/png', [2]]],
    ],
    [
      'image data whose bytes are gone or of another kind is dropped',
      { files: null, images: [{ mimeType: 'image/png', url: at(9) }, { mimeType: 'text/html', url: at(3) }] },
      [],
    ],
    ['an empty clipboard gives nothing', { files: null, images: null }, []],
  ])('%s', async (_, answer, expected) => {
    servePasted({ [at(1)]: [1], [at(2)]: [2], [at(3)]: [3] })
    const files = await pastedFiles(answer, PASTED_AT)
    const described = await Promise.all(
      files.map(async (f) => [f.name, f.type, [...new Uint8Array(await (f as File).arrayBuffer())]]),
    )
    expect(described).toEqual(expected)
  })

  it('adds pasted files without a source path, also when the engines are not ready', async () => {
    const { ws } = await started(
      {
        ReadClipboardPaste: () => ({ files: [], images: [{ mimeType: 'image/png', url: at(1) }, { mimeType: 'image/bmp', url: at(2) }] }),
      },
      false,
    )
    servePasted({ [at(1)]: [1, 2], [at(2)]: [3] })
    current = ws
    const e = pasteEvent([])
    window.dispatchEvent(e)
    await settle()
    expect(e.defaultPrevented).toBe(true)
    expect(ws.images.map((i) => [i.name, i.sourcePath])).toEqual([['截图 2026-12-15 10-07-08.png', '']])
  })

  it.each([
    ['plain text on offer leaves the default paste alone', ['text/plain'], false],
    ['files from a file manager are taken over', ['text/uri-list'], true],
  ])('%s', async (_, types, prevented) => {
    const { ws, host } = await started({ ReadClipboardPaste: () => ({ files: null, images: null }) })
    current = ws
    const e = pasteEvent(types)
    window.dispatchEvent(e)
    await settle()
    expect(e.defaultPrevented).toBe(prevented)
    expect(host.calls.some((c) => c.method === 'ReadClipboardPaste')).toBe(true)
  })

  it('adds nothing and says nothing when the bytes are gone or the host fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    servePasted({})
    let answer: HostMethod = () => ({ files: [{ name: 'a.png', mimeType: 'image/png', url: at(1) }], images: null })
    const { ws } = await started({ ReadClipboardPaste: (...a) => answer(...a) })
    current = ws
    window.dispatchEvent(pasteEvent([]))
    await settle()
    answer = () => {
      throw new Error('剪贴板不可用')
    }
    window.dispatchEvent(pasteEvent([]))
    await settle()
    expect(toasts).toHaveLength(0)
    expect(ws.images).toHaveLength(0)
  })
})

describe('start-up order', () => {
  it('connects drag, drop and paste only after the pool has answered, and disconnects them on stop', async () => {
    const host = installFakeHost({
      ReadClipboardPaste: () => ({ files: [], images: [{ mimeType: 'image/png', url: 'app://mqdz/loaded/1' }] }),
      LoadImageFiles: () => [record('/a.png', 'a.png')],
    })
    vi.stubGlobal('fetch', async () => ({ ok: true, status: 200, blob: async () => new Blob([new Uint8Array([1])]) }))
    let answer!: () => void
    const { pool } = manualPool()
    pool.initPool = () => new Promise<void>((r) => (answer = r))
    const ws = createWorkspace({ pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }) })
    current = ws
    const starting = ws.start()

    window.dispatchEvent(dragEvent('dragenter', ['Files']))
    window.dispatchEvent(pasteEvent([]))
    emit(FILE_DROP_EVENT, JSON.stringify({ x: 0, y: 0, paths: ['/a.png'] }))
    await settle()
    expect(ws.isDragging).toBe(false)
    expect(host.calls).toHaveLength(0)

    answer()
    await starting
    window.dispatchEvent(dragEvent('dragenter', ['Files']))
    expect(ws.isDragging).toBe(true)
    window.dispatchEvent(pasteEvent([]))
    await settle()
    expect(ws.images).toHaveLength(1)

    ws.stop()
    expect(ws.isDragging).toBe(false)
    window.dispatchEvent(dragEvent('dragenter', ['Files']))
    window.dispatchEvent(pasteEvent([]))
    emit(FILE_DROP_EVENT, JSON.stringify({ x: 0, y: 0, paths: ['/a.png'] }))
    await settle()
    expect(ws.isDragging).toBe(false)
    expect(ws.images).toHaveLength(1)
    expect(host.calls.map((c) => c.method)).toEqual(['TakeLaunchPaths', 'ReadClipboardPaste'])
    vi.unstubAllGlobals()
  })
})

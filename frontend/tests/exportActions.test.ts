import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bytesToBase64 } from '../src/lib/base64'

const base64ToBytes = (text: string) => Buffer.from(text, 'base64')
import { toasts } from '../src/stores/toast'
import { createWorkspace } from '../src/stores/workspace'
import { bytesFile, countingPreviews, manualPool, settle } from './batchFakes'
import { installFakeHost, type HostMethod } from './fakeHost'

const shown = () => toasts.map((t) => [t.type, t.message])

/** A batch of: a.jpg done (smaller), b.png done (kept), c.gif pasted and done, d.png failed, e.svg working. */
async function batch(encodePng?: (f: Blob) => Promise<Blob>) {
  const { pool, calls } = manualPool()
  const ws = createWorkspace({ pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }), encodePng })
  ws.addFiles([
    { file: bytesFile('a.jpg', 100), sourcePath: '/src/a.jpg' },
    { file: bytesFile('b.png', 50), sourcePath: '/src/b.png' },
    bytesFile('c.gif', 30),
    { file: bytesFile('d.png', 10), sourcePath: '/src/d.png' },
    { file: bytesFile('e.svg', 10), sourcePath: '/src/e.svg' },
  ])
  const by = (name: string) => calls.find((c) => c.file.name === name)!
  await by('a.jpg').succeed('a.jpg', 40, { mimeType: 'image/jpeg' })
  await by('b.png').succeed('b-out.png', 70)
  await by('c.gif').succeed('c.gif', 20, { mimeType: 'image/gif' })
  await by('d.png').fail('坏文件')
  return ws
}

function host(methods: Record<string, HostMethod>) {
  return installFakeHost(methods)
}

beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  delete window.webkit
  toasts.splice(0)
})

describe('exportAll', () => {
  it('sends every finished result in list order, kept sources under their own name', async () => {
    const ws = await batch()
    const h = host({ SaveCompressedImages: () => ['/dl/a.jpg', '/dl/b.png', '/dl/c.gif'] })
    await ws.exportAll()
    const [files] = h.calls[0].args as [{ filename: string; content: string }[]]
    expect(h.calls.map((c) => c.method)).toEqual(['SaveCompressedImages'])
    expect(files.map((f) => [f.filename, base64ToBytes(f.content).length])).toEqual([
      ['a.jpg', 40],
      ['b.png', 50],
      ['c.gif', 20],
    ])
    expect(files[0].content).toBe(bytesToBase64(new Uint8Array(40)))
    expect(shown()).toEqual([['success', '已保存 3 个文件']])
    expect(ws.exporting).toBe(false)
    expect(ws.images.map((i) => i.status)).toEqual(['done', 'done', 'done', 'error', 'working'])
  })

  it.each([
    ['the count the host returned', () => ['/dl/only.jpg'], [['success', '已保存 1 个文件']]],
    ['nothing for an empty answer', () => [], []],
    ['nothing for an absent answer', () => null, []],
    [
      'the host failure behind the prefix',
      () => {
        throw new Error('创建下载目录失败: 只读')
      },
      [['error', '保存失败：创建下载目录失败: 只读']],
    ],
  ])('shows %s', async (_, answer, expected) => {
    const ws = await batch()
    host({ SaveCompressedImages: answer })
    await ws.exportAll()
    expect(shown()).toEqual(expected)
    expect(ws.exporting).toBe(false)
  })

  it('refuses a batch without finished results', async () => {
    const ws = createWorkspace({ pool: manualPool().pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }) })
    const h = host({})
    await ws.exportAll()
    await ws.overwriteAll()
    expect(h.calls).toHaveLength(0)
    expect(shown()).toEqual([
      ['error', '没有可导出的处理结果'],
      ['error', '没有可覆盖的图片（需从本地打开或拖入图片）'],
    ])
  })

  it.each([
    ['sent by reference for a save and an overwrite', true, ['已保存 1 个文件', '已覆盖 1 个文件']],
    ['a clear failure once the host has let them go', false, ['保存失败：图片数据已释放，请重新添加图片', '覆盖失败：图片数据已释放，请重新添加图片']],
  ])('a kept source the host holds is %s', async (_, stillHeld, texts) => {
    const fetched: string[] = []
    vi.stubGlobal('fetch', async (url: string) => {
      fetched.push(url)
      return { ok: false, blob: async () => new Blob([]) }
    })
    const { pool, calls } = manualPool()
    const ws = createWorkspace({ pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }) })
    const held = { name: 'k.png', type: 'image/png', size: 3, url: 'app://mqdz/held/3', ref: 3 }
    ws.addFiles([{ file: held, sourcePath: '/src/k.png' }])
    await calls[0].succeed('k.png', 90)
    const answer = (written: string) => () => {
      if (!stillHeld) throw new Error('图片数据已释放，请重新添加图片')
      return [written]
    }
    const h = host({ SaveCompressedImages: answer('/dl/k.png'), SaveOverwriteImages: answer('/src/k.png') })
    await ws.exportAll()
    await ws.overwriteAll()
    expect(shown().map(([, text]) => text)).toEqual(texts)
    expect(h.calls.map((c) => c.args[0])).toEqual([[{ filename: 'k.png', source: '/src/k.png', ref: 3 }], [{ path: '/src/k.png', filename: 'k.png', ref: 3 }]])
    expect(fetched).toEqual([])
    vi.unstubAllGlobals()
  })

  it('sends nothing when a result cannot be read', async () => {
    const ws = await batch()
    vi.spyOn(ws.images[1].resultBlob as File, 'arrayBuffer').mockRejectedValue(new Error('gone'))
    const h = host({ SaveCompressedImages: () => [] })
    await ws.exportAll()
    expect(h.calls).toHaveLength(0)
    expect(shown()).toEqual([['error', '保存失败：读取文件失败']])
    expect(ws.exporting).toBe(false)
  })
})

describe('overwriteAll', () => {
  it('writes finished results with a source path back to that path, pasted ones skipped', async () => {
    const ws = await batch()
    const h = host({ SaveOverwriteImages: (files: { path: string }[]) => files.map((f) => f.path) })
    await ws.overwriteAll()
    const [files] = h.calls[0].args as [{ path: string; content: string }[]]
    expect(files.map((f) => [f.path, base64ToBytes(f.content).length])).toEqual([
      ['/src/a.jpg', 40],
      ['/src/b.png', 50],
    ])
    expect(shown()).toEqual([['success', '已覆盖 2 个文件']])
  })

  it('asks to open or drop images when every finished item was pasted', async () => {
    const { pool, calls } = manualPool()
    const ws = createWorkspace({ pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }) })
    ws.addFiles([bytesFile('截图.png', 10)])
    await calls[0].succeed('截图.png', 5)
    const h = host({ SaveCompressedImages: () => ['/dl/截图.png'] })
    await ws.overwriteAll()
    await ws.exportAll()
    expect(h.calls.map((c) => c.method)).toEqual(['SaveCompressedImages'])
    expect(shown()).toEqual([
      ['error', '没有可覆盖的图片（需从本地打开或拖入图片）'],
      ['success', '已保存 1 个文件'],
    ])
  })

  it('shows the host failure behind its prefix', async () => {
    const ws = await batch()
    host({
      SaveOverwriteImages: () => {
        throw new Error('覆盖文件失败 (/src/a.jpg): 权限不足')
      },
    })
    await ws.overwriteAll()
    expect(shown()).toEqual([['error', '覆盖失败：覆盖文件失败 (/src/a.jpg): 权限不足']])
  })
})

describe('results taken when a save starts', () => {
  // A crop or resize that finishes during the save drops the item's result and renames it.
  it.each([
    ['exportAll', 'SaveCompressedImages', (f: { filename: string }) => f.filename, ['a.jpg', 'b.png', 'c.gif']],
    ['overwriteAll', 'SaveOverwriteImages', (f: { path: string }) => f.path, ['/src/a.jpg', '/src/b.png']],
  ] as const)('%s sends what was finished when it was asked', async (action, method, key, names) => {
    const ws = await batch()
    const h = host({ [method]: (files: never[]) => files.map(key as (f: never) => string) })
    const saving = ws[action]()
    const b = ws.images[1]
    b.resultBlob = null
    b.status = 'pending'
    b.name = b.outName = 'b-cropped.png'
    await saving
    const [files] = h.calls[0].args as [never[]]
    expect(files.map(key as (f: never) => string)).toEqual(names)
    expect(toasts.map((t) => t.type)).toEqual(['success'])
  })
})

describe('one save at a time', () => {
  it.each([
    ['export, then export', 'exportAll', 'exportAll'],
    ['export, then overwrite', 'exportAll', 'overwriteAll'],
    ['overwrite, then export', 'overwriteAll', 'exportAll'],
  ] as const)('%s: the second request is ignored while the first runs', async (_, first, second) => {
    const ws = await batch()
    let finish!: (paths: string[]) => void
    const h = host({
      SaveCompressedImages: () => new Promise((r) => (finish = r)),
      SaveOverwriteImages: () => new Promise((r) => (finish = r)),
    })
    const running = ws[first]()
    expect(ws.exporting).toBe(true)
    await settle()
    await ws[second]()
    expect(h.calls).toHaveLength(1)
    finish(['/x'])
    await running
    expect(ws.exporting).toBe(false)
    expect(toasts).toHaveLength(1)
  })

  it('copying runs beside a save', async () => {
    const ws = await batch(async () => new Blob([new Uint8Array([137, 80])], { type: 'image/png' }))
    let finish!: (paths: string[]) => void
    const h = host({ SaveCompressedImages: () => new Promise((r) => (finish = r)), CopyImageToClipboard: () => null })
    const saving = ws.exportAll()
    await settle()
    await ws.copyImage(ws.images[0])
    expect(h.calls.map((c) => c.method)).toEqual(['SaveCompressedImages', 'CopyImageToClipboard'])
    finish([])
    await saving
  })
})

describe('copyImage', () => {
  it('puts the PNG of the result on the clipboard', async () => {
    const encode = vi.fn(async () => new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' }))
    const ws = await batch(encode)
    const h = host({ CopyImageToClipboard: () => null })
    await ws.copyImage(ws.images[2])
    expect(encode).toHaveBeenCalledWith(ws.images[2].resultBlob)
    expect(h.calls).toEqual([{ method: 'CopyImageToClipboard', args: [bytesToBase64(new Uint8Array([137, 80, 78, 71]))] }])
    expect(shown()).toEqual([['success', '已复制到剪贴板']])
  })

  it.each([
    ['no item', null],
    ['an item without result', 'working'],
  ])('refuses %s', async (_, which) => {
    const ws = await batch(async () => new Blob([new Uint8Array(1)]))
    const h = host({ CopyImageToClipboard: () => null })
    await ws.copyImage(which ? ws.images[4] : null)
    expect(h.calls).toHaveLength(0)
    expect(shown()).toEqual([['error', '没有可复制的压缩结果']])
  })

  it.each([
    ['the decoder fails', async () => Promise.reject(new Error('图片解码失败')), () => null, '复制失败：图片解码失败'],
    ['the encoder yields no bytes', async () => Promise.reject(new Error('PNG 编码失败')), () => null, '复制失败：PNG 编码失败'],
    [
      'the host fails',
      async () => new Blob([new Uint8Array(1)]),
      () => {
        throw new Error('打开剪贴板失败')
      },
      '复制失败：打开剪贴板失败',
    ],
  ])('shows the failure when %s', async (_, encode, answer, text) => {
    const ws = await batch(encode)
    host({ CopyImageToClipboard: answer })
    await ws.copyImage(ws.images[0])
    expect(shown()).toEqual([['error', text]])
  })
})


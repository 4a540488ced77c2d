import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { allReady, initPool, thumbnail, processImage, releaseHostRefs } from '../src/bridge/enginePool'
import { bytesOf, IMAGE_RELEASED, type HeldFile } from '../src/lib/sourceFile'
import { installFakeHost } from './fakeHost'

const ops = { compress: { enabled: true, jpgQuality: 70 }, resize: { width: null, height: null } }

describe('engine pool facade', () => {
  afterEach(() => {
    delete window.webkit
  })

  it.each([
    ['true', true, true],
    ['false', false, false],
    ['null', null, false],
  ])('allReady reads EnginesReady answering %s', async (_, answer, expected) => {
    installFakeHost({ EnginesReady: () => answer })
    await expect(allReady()).resolves.toBe(expected)
  })

  it('initPool passes the host failure through', async () => {
    installFakeHost({
      InitEnginePool: () => {
        throw new Error('压缩引擎崩溃：')
      },
    })
    await expect(initPool()).rejects.toThrow(new Error('压缩引擎崩溃：'))
  })

  const served = (ref: number) => ({
    filename: 'a.png',
    mimeType: 'image/png',
    width: 640,
    height: 480,
    size: 3,
    url: `app://mqdz/held/${ref}`,
    ref,
  })

  it('sends bytes of this view as base64 and leaves the output, typed and named, with the host', async () => {
    const host = installFakeHost({ ProcessImage: () => served(8) })
    const file = new File([new Uint8Array([1, 2, 3, 250])], 'a.png', { type: 'image/png' })
    const result = await processImage(file, ops, { width: 640, height: 480 })
    expect(host.calls).toEqual([
      {
        method: 'ProcessImage',
        args: [{ name: 'a.png', mimeType: 'image/png', content: 'AQID+g==' }, ops, { width: 640, height: 480 }],
      },
    ])
    expect(result).toMatchObject({ filename: 'a.png', mimeType: 'image/png', width: 640, height: 480 })
    expect(result.file).toEqual({ name: 'a.png', type: 'image/png', size: 3, url: 'app://mqdz/held/8', ref: 8 })
  })

  it.each([
    ['scaled', { scaled: true }, true],
    ['not scaled', { scaled: false }, false],
    ['silent about it', {}, false],
  ])('passes on an output the host says was %s', async (_, extra, scaled) => {
    installFakeHost({ ProcessImage: () => ({ ...served(10), ...extra }) })
    const result = await processImage(new File([], 'a.png'), ops, { width: 0, height: 0 })
    expect(result.scaled).toBe(scaled)
  })

  it('sends an unknown size as zeros', async () => {
    const host = installFakeHost({ ProcessImage: () => served(9) })
    await processImage(new File([], 'b.jpg'), ops, {
      width: NaN,
      height: undefined as unknown as number,
    })
    expect(host.calls[0].args[2]).toEqual({ width: 0, height: 0 })
  })

  it('fails with the engine message as the host gives it', async () => {
    installFakeHost({
      ProcessImage: () => {
        throw new Error('压缩引擎未就绪')
      },
    })
    await expect(
      processImage(new File([new Uint8Array([1])], 'a.jpg'), ops, { width: 1, height: 1 }),
    ).rejects.toThrow(new Error('压缩引擎未就绪'))
  })
})

describe('engine pool facade: bytes by reference and by address', () => {
  const served = new Map<string, Uint8Array<ArrayBuffer>>()
  beforeEach(() => {
    served.clear()
    // app:// answers each address once, as the host's store does.
    vi.stubGlobal('fetch', async (url: string) => {
      const bytes = served.get(url)
      served.delete(url)
      return bytes
        ? { ok: true, blob: async () => new Blob([bytes]) }
        : { ok: false, blob: async () => new Blob([]) }
    })
  })
  afterEach(() => {
    vi.unstubAllGlobals()
    delete window.webkit
  })

  const result = (ref: number) => ({
    filename: 'a.jpg',
    mimeType: 'image/jpeg',
    width: 4,
    height: 3,
    size: 2,
    url: `app://mqdz/held/${ref}`,
    ref,
  })

  const held = (ref: number, name = 'a.jpg', type = 'image/jpeg'): HeldFile => ({
    name,
    type,
    size: 1000,
    url: `app://mqdz/held/${ref}`,
    ref,
  })

  it('sends a file the host holds by its reference and leaves the output with the host', async () => {
    served.set('app://mqdz/held/7', new Uint8Array([5, 6]))
    const host = installFakeHost({ ProcessImage: () => result(7) })
    const out = await processImage(held(42), ops, { width: 4, height: 3 })
    expect(host.calls[0].args[0]).toEqual({ name: 'a.jpg', mimeType: 'image/jpeg', ref: 42 })
    expect(out.file).toEqual({ name: 'a.jpg', type: 'image/jpeg', size: 2, url: 'app://mqdz/held/7', ref: 7 })
    expect(served.size).toBe(1) // not fetched into this view
    expect([...new Uint8Array(await (await bytesOf(out.file)).arrayBuffer())]).toEqual([5, 6])
  })

  it('releases what the host holds, and nothing for bytes that live in this view', async () => {
    const host = installFakeHost({ ReleaseImages: () => null })
    releaseHostRefs([held(9), new File([new Uint8Array([7])], 'b.jpg'), held(10, 'c.png', 'image/png')])
    releaseHostRefs([new File([new Uint8Array([7])], 'd.jpg')])
    await Promise.resolve()
    expect(host.calls.map((c) => [c.method, c.args[0]])).toEqual([['ReleaseImages', [9, 10]]])
  })

  it("fails with the host's text for a reference it has forgotten", async () => {
    installFakeHost({
      MakeThumbnail: () => {
        throw new Error(IMAGE_RELEASED)
      },
    })
    await expect(thumbnail(held(5, 'b.png', 'image/png'))).rejects.toThrow(IMAGE_RELEASED)
  })

  it("fetches a held file's bytes as often as asked, typed as its own, until the host lets them go", async () => {
    const bytes = new Uint8Array([1, 2, 3])
    let answers = 2
    vi.stubGlobal('fetch', async (url: string) =>
      url === 'app://mqdz/held/3' && answers-- > 0
        ? { ok: true, blob: async () => new Blob([bytes]) }
        : { ok: false, blob: async () => new Blob([]) },
    )
    for (let i = 0; i < 2; i++) {
      const blob = await bytesOf(held(3, 'x.svg', 'image/svg+xml'))
      expect(blob.type).toBe('image/svg+xml')
      expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([1, 2, 3])
    }
    await expect(bytesOf(held(3))).rejects.toThrow(IMAGE_RELEASED)
    const inView = new File([bytes], 'y.png')
    expect(await bytesOf(inView)).toBe(inView)
  })

  it.each([
    ['410 with the reason', 410, '原图已被移动或修改，请重新添加图片', '原图已被移动或修改，请重新添加图片'],
    ['410 without a reason', 410, '', IMAGE_RELEASED],
    ['404', 404, '404 Not Found', IMAGE_RELEASED],
  ])("a held file's address answering %s fails with the right text", async (_, status, body, expected) => {
    vi.stubGlobal('fetch', async () => ({ ok: false, status, text: async () => body, blob: async () => new Blob([]) }))
    await expect(bytesOf(held(4, 'moved.jpg'))).rejects.toThrow(new Error(expected))
  })

  it('fails with a readable text when a thumbnail can no longer be fetched', async () => {
    installFakeHost({ MakeThumbnail: () => ({ width: 4, height: 3, url: 'app://mqdz/loaded/404' }) })
    await expect(thumbnail(new File([new Uint8Array([1])], 'a.jpg'))).rejects.toThrow('读取处理结果失败')
  })
})

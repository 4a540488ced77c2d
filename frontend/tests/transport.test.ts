import { afterEach, describe, expect, it } from 'vitest'
import * as app from '../src/bridge/app'
import { NOT_INITIALISED, invoke } from '../src/bridge/transport'
import * as win from '../src/bridge/window'
import { installFakeHost } from './fakeHost'

// Every entry of the call table with the host method it must reach and its arguments.
const table: [string, () => Promise<unknown>, string, unknown[]][] = [
  ['getAppVersion', () => app.getAppVersion(), 'GetAppVersion', []],
  ['openImageFiles', () => app.openImageFiles(), 'OpenImageFiles', []],
  ['loadImageFiles', () => app.loadImageFiles(['/a', '/b c']), 'LoadImageFiles', [['/a', '/b c']]],
  [
    'saveCompressedImages',
    () => app.saveCompressedImages([{ filename: 'a.png', content: 'AA==' }]),
    'SaveCompressedImages',
    [[{ filename: 'a.png', content: 'AA==' }]],
  ],
  [
    'saveOverwriteImages',
    () => app.saveOverwriteImages([{ path: '/x/a.png', filename: 'a.webp', content: 'AA==' }]),
    'SaveOverwriteImages',
    [[{ path: '/x/a.png', filename: 'a.webp', content: 'AA==' }]],
  ],
  ['copyImageToClipboard', () => app.copyImageToClipboard('iVBO'), 'CopyImageToClipboard', ['iVBO']],
  ['checkAppUpdate', () => app.checkAppUpdate(), 'CheckAppUpdate', []],
  ['startAppUpdate', () => app.startAppUpdate('https://u/p.zip', 'ab12'), 'StartAppUpdate', ['https://u/p.zip', 'ab12']],
  ['submitWish', () => app.submitWish('批量重命名', ''), 'SubmitWish', ['批量重命名', '']],
  ['readClipboardPaste', () => app.readClipboardPaste(), 'ReadClipboardPaste', []],
  ['initEnginePool', () => app.initEnginePool(), 'InitEnginePool', []],
  ['enginesReady', () => app.enginesReady(), 'EnginesReady', []],
  [
    'processImage',
    () => app.processImage({ name: 'a.jpg', mimeType: 'image/jpeg', content: '/9j/' }, { compress: { enabled: true, jpgQuality: 70 } }, { width: 3, height: 4 }),
    'ProcessImage',
    [{ name: 'a.jpg', mimeType: 'image/jpeg', content: '/9j/' }, { compress: { enabled: true, jpgQuality: 70 } }, { width: 3, height: 4 }],
  ],
  ['windowToggleMaximise', () => win.windowToggleMaximise(), 'WindowToggleMaximise', []],
  ['windowIsMaximised', () => win.windowIsMaximised(), 'WindowIsMaximised', []],
  ['windowMinimise', () => win.windowMinimise(), 'WindowMinimise', []],
  ['quit', () => win.quit(), 'Quit', []],
  ['browserOpenURL', () => win.browserOpenURL('https://example.cn'), 'BrowserOpenURL', ['https://example.cn']],
  ['windowStartMove', () => win.windowStartMove(), 'WindowStartMove', []],
]

describe('call table', () => {
  afterEach(() => {
    delete window.webkit
  })

  describe.each(table)('%s', (_, call, method, args) => {
    it('fails at once with the not-initialised text when no host is bound', async () => {
      await expect(call()).rejects.toThrow(new Error(NOT_INITIALISED))
    })

    it(`posts ${method} with its arguments in order and resolves with the result`, async () => {
      const host = installFakeHost({ [method]: () => ({ echo: method }) })
      await expect(call()).resolves.toEqual({ echo: method })
      expect(host.calls).toEqual([{ method, args }])
    })

    it('rejects with exactly the host error text', async () => {
      installFakeHost({
        [method]: () => {
          throw new Error('保存文件失败 (/tmp/a.png): permission denied')
        },
      })
      const failure = await call().catch((e: unknown) => e)
      expect(failure).toBeInstanceOf(Error)
      expect((failure as Error).message).toBe('保存文件失败 (/tmp/a.png): permission denied')
    })
  })

  it('sends nothing when the handler object exists without the mqdz entry', async () => {
    window.webkit = { messageHandlers: {} }
    await expect(app.getAppVersion()).rejects.toThrow(NOT_INITIALISED)
  })

  it.each([
    ['a null result', { ok: true, result: null }, null],
    ['a missing result', { ok: true }, null],
    ['false', { ok: true, result: false }, false],
    ['an empty list', { ok: true, result: [] }, []],
    ['zero', { ok: true, result: 0 }, 0],
  ])('resolves with %s as given', async (_, answer, expected) => {
    window.webkit = { messageHandlers: { mqdz: { postMessage: async () => JSON.stringify(answer) } } }
    await expect(invoke('X')).resolves.toEqual(expected)
  })

  it('keeps an empty host error text empty', async () => {
    window.webkit = {
      messageHandlers: { mqdz: { postMessage: async () => JSON.stringify({ ok: false, error: '' }) } },
    }
    await expect(invoke('X')).rejects.toThrow(new Error(''))
  })

  it.each([
    ['text that is not JSON', 'not json'],
    ['a JSON null', 'null'],
    ['a failure without error text', JSON.stringify({ ok: false })],
  ])('fails with its own text on %s', async (_, reply) => {
    window.webkit = { messageHandlers: { mqdz: { postMessage: async () => reply } } }
    const failure = (await invoke('X').catch((e: unknown) => e)) as Error
    expect(failure).toBeInstanceOf(Error)
    expect(failure.message).not.toBe('')
    expect(failure.message).not.toBe(NOT_INITIALISED)
  })

  it('passes the text of a rejected post through', async () => {
    window.webkit = {
      messageHandlers: {
        mqdz: {
          postMessage: async () => {
            throw new Error('reply lost')
          },
        },
      },
    }
    await expect(invoke('X')).rejects.toThrow(new Error('reply lost'))
  })

  it('settles overlapping calls each with its own answer', async () => {
    const resolvers: ((v: string) => void)[] = []
    window.webkit = {
      messageHandlers: {
        mqdz: { postMessage: () => new Promise<string>((r) => resolvers.push(r)) },
      },
    }
    const first = app.loadImageFiles(['/one'])
    const second = app.loadImageFiles(['/two'])
    resolvers[1](JSON.stringify({ ok: true, result: [{ id: '/two' }] }))
    resolvers[0](JSON.stringify({ ok: false, error: '读取失败' }))
    await expect(second).resolves.toEqual([{ id: '/two' }])
    await expect(first).rejects.toThrow('读取失败')
  })
})

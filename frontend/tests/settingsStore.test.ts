import { execFileSync } from 'node:child_process'
import { dirname, resolve } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  DEFAULT_SETTINGS,
  folderProblem,
  numberProblem,
  readSettings,
  type NumberSetting,
  type Settings,
} from '../src/lib/settings'
import { createSettings, type SettingsHost } from '../src/stores/settings'
import { toasts } from '../src/stores/toast'
import { installFakeHost } from './fakeHost'

const shown = () => toasts.map((t) => [t.type, t.message])

const stored: Settings = {
  jpegQuality: 85,
  pngQuality: 80,
  gifColors: 128,
  maxEdge: 2048,
  keepMetadata: true,
  keepFolders: true,
  exportFolder: '/home/u/out',
  trashOriginals: true,
  minSaving: 5,
  outputFormat: 'avif',
  webpQuality: 80,
  avifQuality: 50,
  language: 'en',
}

function fakeHost(overrides: Partial<SettingsHost> = {}) {
  const host: SettingsHost = {
    loadSettings: vi.fn(async () => ({ settings: stored, problem: '' })),
    saveSettings: vi.fn(async (s: Settings) => s),
    pickExportFolder: vi.fn(async () => '/picked'),
    ...overrides,
  }
  return host
}

beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  toasts.splice(0)
  delete window.webkit
  vi.restoreAllMocks()
})

describe('ranges the panel checks', () => {
  it.each<[NumberSetting, string, boolean]>([
    ['jpegQuality', '1', true],
    ['jpegQuality', '100', true],
    ['jpegQuality', '0', false],
    ['jpegQuality', '101', false],
    ['jpegQuality', '7.5', false],
    ['jpegQuality', '', false],
    ['jpegQuality', ' 80 ', true],
    ['pngQuality', '0', true],
    ['pngQuality', '101', false],
    ['gifColors', '2', true],
    ['gifColors', '1', false],
    ['gifColors', '256', true],
    ['gifColors', '257', false],
    ['maxEdge', '0', true],
    ['maxEdge', '15', false],
    ['maxEdge', '16', true],
    ['maxEdge', '65535', true],
    ['maxEdge', '65536', false],
    ['maxEdge', '-5', false],
    ['minSaving', '99', true],
    ['minSaving', '100', false],
    ['minSaving', '1e2', false],
    ['webpQuality', '0', true],
    ['webpQuality', '101', false],
    ['avifQuality', '100', true],
    ['avifQuality', '-1', false],
  ])('%s "%s" is accepted: %s', (key, text, ok) => {
    expect(numberProblem(key, text) === '').toBe(ok)
  })

  it.each([
    ['jpegQuality', '请输入 1 到 100 之间的整数'],
    ['gifColors', '请输入 2 到 256 之间的整数'],
    ['maxEdge', '请输入 0（不限制）或 16 到 65535 之间的整数'],
  ] as const)('a wrong %s says what is allowed', (key, text) => {
    expect(numberProblem(key, 'x')).toBe(text)
  })

  it.each([
    ['', ''],
    ['/home/u/图片', ''],
    ['relative/out', '请填写以 / 开头的完整路径，或留空'],
    ['~/out', '请填写以 / 开头的完整路径，或留空'],
  ])('export folder "%s"', (text, problem) => {
    expect(folderProblem(text)).toBe(problem)
  })

  it('reads an answer key by key, a key of the wrong kind taking the fallback', () => {
    expect(readSettings({ ...stored, jpegQuality: '85', keepFolders: 1, extra: true })).toEqual({
      ...stored,
      jpegQuality: DEFAULT_SETTINGS.jpegQuality,
      keepFolders: DEFAULT_SETTINGS.keepFolders,
    })
    expect(readSettings(null, stored)).toEqual(stored)
  })

  it.each([['png'], ['WEBP'], [1], [null]])('an output format %j the views do not know takes the fallback', (format) => {
    expect(readSettings({ ...stored, outputFormat: format, webpQuality: 30 })).toEqual({
      ...stored,
      outputFormat: DEFAULT_SETTINGS.outputFormat,
      webpQuality: 30,
    })
  })
})

describe('defaults', () => {
  // The end-to-end tests run as plain JavaScript and keep their own copy to check the window
  // against; a default changed here alone would make them check the old one.
  it('are the ones the end-to-end tests expect of the window', () => {
    const file = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/e2e/support/settings.js')
    // Node itself reads the file, as the end-to-end tests do: it lies outside the views' tree.
    const script = `import { DEFAULT_SETTINGS } from ${JSON.stringify(pathToFileURL(file).href)}
process.stdout.write(JSON.stringify(DEFAULT_SETTINGS))`
    const printed = execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' })
    expect(JSON.parse(printed)).toEqual(DEFAULT_SETTINGS)
  })
})

describe('loading', () => {
  it('starts with the defaults and takes over what the host read', async () => {
    const host = fakeHost()
    const s = createSettings(host)
    expect(s.current).toEqual(DEFAULT_SETTINGS)
    await s.load()
    expect(s.current).toEqual(stored)
    expect(shown()).toEqual([])
  })

  it('shows the problem with the file as exactly one error toast and uses what the host answered', async () => {
    const problem = '设置文件有误，以下项已使用默认值：jpegQuality、maxEdge'
    const answered = { ...stored, jpegQuality: 70, maxEdge: 0 }
    const s = createSettings(fakeHost({ loadSettings: async () => ({ settings: answered, problem }) }))
    await s.load()
    expect(shown()).toEqual([['error', problem]])
    expect(s.current).toEqual(answered)
  })

  it('keeps the defaults without a toast when the host cannot be asked', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const s = createSettings(fakeHost({ loadSettings: () => Promise.reject(new Error('后端未初始化')) }))
    await s.load()
    expect(s.current).toEqual(DEFAULT_SETTINGS)
    expect(shown()).toEqual([])
  })

  it('goes through the bound method LoadSettings by default', async () => {
    const h = installFakeHost({ LoadSettings: () => ({ settings: stored, problem: '' }) })
    const s = createSettings()
    await s.load()
    expect(h.calls).toEqual([{ method: 'LoadSettings', args: [] }])
    expect(s.current).toEqual(stored)
  })

  it('is ready only once the load has settled', async () => {
    let answer!: (v: { settings: Settings; problem: string }) => void
    const s = createSettings(fakeHost({ loadSettings: () => new Promise((r) => (answer = r)) }))
    void s.load()
    let ready = false
    void s.ready().then(() => (ready = true))
    await Promise.resolve()
    expect(ready).toBe(false)
    answer({ settings: stored, problem: '' })
    await vi.waitFor(() => expect(ready).toBe(true))
    expect(s.current.jpegQuality).toBe(85)
  })
})

describe('saving', () => {
  it('sends all settings with the changes and takes over what the host stored', async () => {
    const host = fakeHost({ saveSettings: vi.fn(async (s: Settings) => ({ ...s, exportFolder: '/normalised' })) })
    const s = createSettings(host)
    expect(await s.save({ jpegQuality: 90, exportFolder: '/a/../b' })).toBe(true)
    expect(host.saveSettings).toHaveBeenCalledWith({ ...DEFAULT_SETTINGS, jpegQuality: 90, exportFolder: '/a/../b' })
    expect(s.current).toEqual({ ...DEFAULT_SETTINGS, jpegQuality: 90, exportFolder: '/normalised' })
    expect(s.saving).toBe(false)
  })

  it('shows the host text and changes nothing when the host refuses', async () => {
    const host = fakeHost({
      saveSettings: async () => {
        throw new Error('保存设置失败: 只读文件系统')
      },
    })
    const s = createSettings(host)
    expect(await s.save({ jpegQuality: 90 })).toBe(false)
    expect(s.current).toEqual(DEFAULT_SETTINGS)
    expect(shown()).toEqual([['error', '保存设置失败: 只读文件系统']])
    expect(s.saving).toBe(false)
  })

  it('does not ask the host when nothing changes, so the file is not written', async () => {
    const host = fakeHost()
    const s = createSettings(host)
    expect(await s.save({ jpegQuality: 70, keepFolders: false })).toBe(true)
    expect(await s.save({})).toBe(true)
    expect(host.saveSettings).not.toHaveBeenCalled()
  })

  it('goes through the bound method SaveSettings by default', async () => {
    const h = installFakeHost({ SaveSettings: (s: Settings) => s })
    const s = createSettings()
    await s.save({ trashOriginals: true })
    expect(h.calls).toEqual([{ method: 'SaveSettings', args: [{ ...DEFAULT_SETTINGS, trashOriginals: true }] }])
    expect(s.current.trashOriginals).toBe(true)
  })
})

describe('picking the export folder', () => {
  it.each<[string, () => Promise<string>, string, string[][]]>([
    ['the picked folder', async () => '/home/u/导出', '/home/u/导出', []],
    ['"" when cancelled', async () => '', '', []],
    ['"" and a toast on failure', () => Promise.reject(new Error('无法打开对话框')), '', [['error', '选择文件夹失败：无法打开对话框']]],
  ])('answers %s', async (_, answer, picked, toastsShown) => {
    const s = createSettings(fakeHost({ pickExportFolder: answer }))
    expect(await s.pickExportFolder()).toBe(picked)
    expect(shown()).toEqual(toastsShown)
    expect(s.current).toEqual(DEFAULT_SETTINGS)
  })
})

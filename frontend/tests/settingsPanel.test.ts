import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { DEFAULT_SETTINGS, type Settings } from '../src/lib/settings'
import { createSettings, SETTINGS_KEY, type SettingsHost } from '../src/stores/settings'
import { toasts } from '../src/stores/toast'
import SettingsModal from '../src/views/SettingsModal.vue'
import { installFakeHost, type HostMethod } from './fakeHost'

const shown = () => toasts.map((t) => [t.type, t.message])

function open(start: Partial<Settings> = {}, overrides: Partial<SettingsHost> = {}) {
  const host: SettingsHost = {
    loadSettings: vi.fn(async () => ({ settings: { ...DEFAULT_SETTINGS, ...start }, problem: '' })),
    saveSettings: vi.fn(async (s: Settings) => s),
    pickExportFolder: vi.fn(async () => '/home/u/导出'),
    ...overrides,
  }
  const store = createSettings(host)
  const mountIt = async () => {
    await store.load()
    const panel = mount(SettingsModal, { attachTo: document.body, global: { provide: { [SETTINGS_KEY as symbol]: store } } })
    await flushPromises()
    return panel
  }
  return { host, store, mountIt }
}

const field = (panel: VueWrapper, key: string) => panel.get<HTMLInputElement>(`[data-testid="setting-${key}"]`)
const problem = (panel: VueWrapper, key: string) => panel.find(`[data-testid="problem-${key}"]`)
const button = (panel: VueWrapper, text: string) => panel.findAll('button').find((b) => b.text() === text)!
/** The value of every field the panel shows; a quality of a format not chosen has none. */
const values = (panel: VueWrapper) =>
  Object.fromEntries(
    Object.keys(DEFAULT_SETTINGS)
      .filter((k) => panel.find(`[data-testid="setting-${k}"]`).exists())
      .map((k) => {
        const input = field(panel, k).element
        return [k, input.type === 'checkbox' ? input.checked : input.value]
      }),
  )

beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  toasts.splice(0)
  document.body.innerHTML = ''
  delete window.webkit
})

describe('the settings panel', () => {
  it('shows the settings of now in its fields', async () => {
    const { mountIt } = open({ jpegQuality: 85, maxEdge: 2048, keepMetadata: true, exportFolder: '/out', trashOriginals: true })
    const panel = await mountIt()
    expect(panel.get('.title').text()).toBe('设置')
    expect(values(panel)).toEqual({
      jpegQuality: '85',
      pngQuality: '100',
      gifColors: '256',
      maxEdge: '2048',
      keepMetadata: true,
      keepFolders: false,
      exportFolder: '/out',
      trashOriginals: true,
      minSaving: '0',
      outputFormat: 'keep',
      language: 'auto',
    })
    expect(field(panel, 'exportFolder').attributes('placeholder')).toBe('默认：工作目录下的“图片压缩-下载”')
    panel.unmount()
  })

  it.each([
    ['jpegQuality', '0', '请输入 1 到 100 之间的整数'],
    ['pngQuality', '101', '请输入 0 到 100 之间的整数'],
    ['gifColors', '1', '请输入 2 到 256 之间的整数'],
    ['maxEdge', '8', '请输入 0（不限制）或 16 到 65535 之间的整数'],
    ['minSaving', '100', '请输入 0 到 99 之间的整数'],
    ['exportFolder', 'out', '请填写以 / 开头的完整路径，或留空'],
  ])('refuses %s "%s" with "%s" until it is put right', async (key, wrong, text) => {
    const { mountIt, host } = open()
    const panel = await mountIt()
    await field(panel, key).setValue(wrong)
    expect(problem(panel, key).text()).toBe(text)
    expect(button(panel, '保存').attributes('disabled')).toBeDefined()
    await panel.get('form').trigger('submit')
    expect(host.saveSettings).not.toHaveBeenCalled()
    await field(panel, key).setValue(key === 'exportFolder' ? '' : String(DEFAULT_SETTINGS[key as keyof Settings]))
    expect(problem(panel, key).exists()).toBe(false)
    expect(button(panel, '保存').attributes('disabled')).toBeUndefined()
    panel.unmount()
  })

  it('saves every setting through the host, says so and closes', async () => {
    const { mountIt, host, store } = open()
    const panel = await mountIt()
    await field(panel, 'jpegQuality').setValue('85')
    await field(panel, 'maxEdge').setValue('1920')
    await field(panel, 'keepFolders').setValue(true)
    await field(panel, 'exportFolder').setValue('/home/u/小图')
    await button(panel, '保存').trigger('click')
    await flushPromises()
    const wanted = { ...DEFAULT_SETTINGS, jpegQuality: 85, maxEdge: 1920, keepFolders: true, exportFolder: '/home/u/小图' }
    expect(host.saveSettings).toHaveBeenCalledWith(wanted)
    expect(store.current).toEqual(wanted)
    expect(shown()).toEqual([['success', '设置已保存']])
    expect(panel.emitted('close')).toHaveLength(1)
    panel.unmount()
  })

  it('saves on Enter in a field', async () => {
    const { mountIt, host } = open()
    const panel = await mountIt()
    await field(panel, 'gifColors').setValue('64')
    await panel.get('form').trigger('submit')
    await flushPromises()
    expect(host.saveSettings).toHaveBeenCalledWith({ ...DEFAULT_SETTINGS, gifColors: 64 })
    panel.unmount()
  })

  it('closes without writing when nothing was changed', async () => {
    const { mountIt, host } = open({ jpegQuality: 50 })
    const panel = await mountIt()
    await field(panel, 'jpegQuality').setValue('51')
    await field(panel, 'jpegQuality').setValue('50')
    await button(panel, '保存').trigger('click')
    await flushPromises()
    expect(host.saveSettings).not.toHaveBeenCalled()
    expect(shown()).toEqual([])
    expect(panel.emitted('close')).toHaveLength(1)
    panel.unmount()
  })

  it('stays open with the typed values when the host refuses', async () => {
    const { mountIt, store } = open({}, {
      saveSettings: async () => {
        throw new Error('保存设置失败: 磁盘已满')
      },
    })
    const panel = await mountIt()
    await field(panel, 'pngQuality').setValue('60')
    await button(panel, '保存').trigger('click')
    await flushPromises()
    expect(shown()).toEqual([['error', '保存设置失败: 磁盘已满']])
    expect(panel.emitted('close')).toBeUndefined()
    expect(field(panel, 'pngQuality').element.value).toBe('60')
    expect(store.current).toEqual(DEFAULT_SETTINGS)
    panel.unmount()
  })

  it.each([
    ['the picked folder fills the field', async () => '/home/u/导出', '/home/u/导出'],
    ['a cancelled dialog leaves the field as it was', async () => '', '/before'],
  ])('"选择…": %s', async (_, answer, expected) => {
    const { mountIt, host } = open({ exportFolder: '/before' }, { pickExportFolder: vi.fn(answer) })
    const panel = await mountIt()
    await button(panel, '选择…').trigger('click')
    await flushPromises()
    expect(host.pickExportFolder).toHaveBeenCalledTimes(1)
    expect(field(panel, 'exportFolder').element.value).toBe(expected)
    expect(host.saveSettings).not.toHaveBeenCalled()
    panel.unmount()
  })

  it('"恢复默认" puts the defaults in the fields, stored only by saving', async () => {
    const start = {
      jpegQuality: 20,
      gifColors: 8,
      keepMetadata: true,
      exportFolder: '/x',
      minSaving: 30,
      outputFormat: 'avif',
      avifQuality: 20,
    } as const
    const { mountIt, host, store } = open(start)
    const panel = await mountIt()
    await button(panel, '恢复默认').trigger('click')
    expect(values(panel)).toEqual({
      jpegQuality: '70',
      pngQuality: '100',
      gifColors: '256',
      maxEdge: '0',
      keepMetadata: false,
      keepFolders: false,
      exportFolder: '',
      trashOriginals: false,
      minSaving: '0',
      outputFormat: 'keep',
      language: 'auto',
    })
    expect(host.saveSettings).not.toHaveBeenCalled()
    expect(store.current).toMatchObject(start)
    await button(panel, '保存').trigger('click')
    await flushPromises()
    expect(host.saveSettings).toHaveBeenCalledWith(DEFAULT_SETTINGS)
    panel.unmount()
  })

  it.each([
    ['keep', []],
    ['webp', ['webpQuality']],
    ['avif', ['avifQuality']],
  ] as const)('with the output format %s the panel shows the quality fields %j', async (format, shownFields) => {
    const { mountIt } = open({ webpQuality: 80, avifQuality: 40 })
    const panel = await mountIt()
    await field(panel, 'outputFormat').setValue(format)
    const qualities = Object.entries(values(panel)).filter(([k]) => k === 'webpQuality' || k === 'avifQuality')
    expect(qualities.map(([k]) => k)).toEqual(shownFields)
    expect(qualities.map(([, v]) => v)).toEqual(shownFields.map((k) => (k === 'webpQuality' ? '80' : '40')))
    panel.unmount()
  })

  it.each([
    ['webp', 'webpQuality', '101'],
    ['avif', 'avifQuality', '-1'],
  ] as const)('with %s chosen, refuses %s "%s" and saves the format once it is put right', async (format, key, wrong) => {
    const { mountIt, host } = open()
    const panel = await mountIt()
    await field(panel, 'outputFormat').setValue(format)
    await field(panel, key).setValue(wrong)
    expect(problem(panel, key).text()).toBe('请输入 0 到 100 之间的整数')
    expect(button(panel, '保存').attributes('disabled')).toBeDefined()
    await field(panel, key).setValue('35')
    await button(panel, '保存').trigger('click')
    await flushPromises()
    expect(host.saveSettings).toHaveBeenCalledWith({ ...DEFAULT_SETTINGS, outputFormat: format, [key]: 35 })
    panel.unmount()
  })

  // A quality typed wrong and then hidden by another format blocks nothing and is not stored.
  it('a hidden quality keeps its stored value whatever was typed in it', async () => {
    const { mountIt, host } = open({ webpQuality: 66 })
    const panel = await mountIt()
    await field(panel, 'outputFormat').setValue('webp')
    await field(panel, 'webpQuality').setValue('500')
    await field(panel, 'outputFormat').setValue('avif')
    expect(button(panel, '保存').attributes('disabled')).toBeUndefined()
    await button(panel, '保存').trigger('click')
    await flushPromises()
    expect(host.saveSettings).toHaveBeenCalledWith({ ...DEFAULT_SETTINGS, outputFormat: 'avif', webpQuality: 66 })
    panel.unmount()
  })

  it.each([
    ['"取消"', (p: VueWrapper) => button(p, '取消').trigger('click')],
    ['the close button', (p: VueWrapper) => p.get('button.close').trigger('click')],
    ['Escape', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
  ])('%s closes without saving', async (_, act) => {
    const { mountIt, host } = open()
    const panel = await mountIt()
    await field(panel, 'jpegQuality').setValue('90')
    await act(panel)
    expect(panel.emitted('close')).toHaveLength(1)
    expect(host.saveSettings).not.toHaveBeenCalled()
    panel.unmount()
  })
})

describe('settings in the root view', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function rootHost(overrides: Record<string, HostMethod> = {}) {
    return installFakeHost({
      WindowIsMaximised: () => false,
      InitEnginePool: () => null,
      EnginesReady: () => true,
      CheckAppUpdate: () => ({ hasUpdate: false }),
      TakeLaunchPaths: () => [],
      LoadSettings: () => ({ settings: DEFAULT_SETTINGS, problem: '' }),
      ...overrides,
    })
  }

  it('opens the panel from the gear with the loaded settings, fresh at every opening', async () => {
    rootHost({ LoadSettings: () => ({ settings: { ...DEFAULT_SETTINGS, jpegQuality: 88 }, problem: '' }) })
    const { default: App } = await import('../src/views/App.vue')
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    expect(root.find('.settings-layer').exists()).toBe(false)
    await root.get('header.topbar button[title="设置"]').trigger('click')
    expect(field(root, 'jpegQuality').element.value).toBe('88')
    await field(root, 'jpegQuality').setValue('12')
    await button(root, '取消').trigger('click')
    expect(root.find('.settings-layer').exists()).toBe(false)
    await root.get('header.topbar button[title="设置"]').trigger('click')
    expect(field(root, 'jpegQuality').element.value).toBe('88')
    root.unmount()
  })

  it('shows a problem with the settings file as one toast at start', async () => {
    const problem = '设置文件无法读取，已使用默认设置'
    rootHost({ LoadSettings: () => ({ settings: DEFAULT_SETTINGS, problem }) })
    const { default: App } = await import('../src/views/App.vue')
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    expect(root.findAll('.toast').map((t) => t.text())).toEqual([problem])
    root.unmount()
  })

  it('takes images in only once the settings are loaded', async () => {
    let answer!: (v: unknown) => void
    const h = rootHost({ LoadSettings: () => new Promise((r) => (answer = r)) })
    const { default: App } = await import('../src/views/App.vue')
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    const asked = () => h.calls.map((c) => c.method)
    expect(asked()).toContain('EnginesReady')
    expect(asked()).not.toContain('TakeLaunchPaths')
    answer({ settings: DEFAULT_SETTINGS, problem: '' })
    await flushPromises()
    expect(asked()).toContain('TakeLaunchPaths')
    root.unmount()
  })
})

import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Component } from 'vue'
import type { UpdateCheckResult } from '../src/bridge/types'
import { installFakeHost, type FakeHost, type HostMethod } from './fakeHost'

type Store = typeof import('../src/stores/update')

// Fresh modules per test: the store is a single instance for the program's life.
let store: Store
let UpdateModal: Component

beforeEach(async () => {
  vi.resetModules()
  const events = await import('../src/bridge/events')
  events.installHostEvents()
  store = await import('../src/stores/update')
  UpdateModal = (await import('../src/views/UpdateModal.vue')).default
})

afterEach(() => {
  delete window.webkit
  delete window.__host
  document.body.innerHTML = ''
})

const OFFER: UpdateCheckResult = {
  hasUpdate: true,
  latestVersion: '26.10.010900',
  forceUpdate: false,
  changelog: '修复若干问题',
  downloadUrl: 'https://example.test/files/mqdz-26.10.010900.zip',
  sha256: 'ab'.repeat(32),
  publishedAt: '2026-10-01T09:00:00Z',
  message: '本次更新提升了压缩速度',
}

function emit(name: string, payload: unknown) {
  window.__host!.emit(name, JSON.stringify(payload))
}
const progress = (payload: unknown) => emit('app:update:progress', payload)
const failed = (payload: unknown) => emit('app:update:failed', payload)

interface Shown {
  host: FakeHost
  modal: VueWrapper
}

/** Mounts the dialog, connects the events and runs the check against a fake host. */
async function start(check: HostMethod, more: Record<string, HostMethod> = {}): Promise<Shown> {
  const host = installFakeHost({ CheckAppUpdate: check, StartAppUpdate: () => null, ...more })
  const modal = mount(UpdateModal, { attachTo: document.body })
  store.listenUpdateEvents()
  await store.checkForUpdate()
  await flushPromises()
  return { host, modal }
}

const offered = (over: Partial<UpdateCheckResult> = {}, more: Record<string, HostMethod> = {}) =>
  start(() => ({ ...OFFER, ...over }), more)

const layer = (m: VueWrapper) => m.find('.update-layer')
const startButton = (m: VueWrapper) => m.get('button.start')
const laterButton = (m: VueWrapper) => m.find('button.later')
const closeButton = (m: VueWrapper) => m.find('button[aria-label="关闭更新提示"]')
const progressText = (m: VueWrapper) => m.get('.progress-text').text()
const startCalls = (h: FakeHost) => h.calls.filter((c) => c.method === 'StartAppUpdate')

describe('update check', () => {
  it.each<[string, HostMethod]>([
    ['hasUpdate false', () => ({ ...OFFER, hasUpdate: false })],
    ['an empty reply', () => null],
    ['hasUpdate missing', () => ({ latestVersion: '9.9.9', downloadUrl: 'https://x.test/a.zip' })],
    ['hasUpdate not a boolean', () => ({ ...OFFER, hasUpdate: 'true' })],
  ])('shows nothing for %s', async (_, check) => {
    const { modal } = await start(check)
    expect(layer(modal).exists()).toBe(false)
    expect(store.update.updateVisible).toBe(false)
  })

  it('only logs a failed check', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { modal, host } = await start(() => {
      throw new Error('网络请求失败: 连接被拒绝')
    })
    expect(host.calls.map((c) => c.method)).toEqual(['CheckAppUpdate'])
    expect(layer(modal).exists()).toBe(false)
    expect(log).toHaveBeenCalledTimes(1)
    expect(log.mock.calls[0][0]).toBe('检查更新失败')
    expect(String(log.mock.calls[0][1])).toContain('网络请求失败: 连接被拒绝')
  })

  it('opens an optional offer with its version, message, notes, an empty bar and every way out', async () => {
    const { modal } = await offered()
    const dialog = modal.get('.update-layer [role="dialog"]')
    expect(dialog.attributes('aria-modal')).toBe('true')
    const title = modal.get(`#${dialog.attributes('aria-labelledby')}`)
    expect(title.text()).toBe('发现新版本')
    expect(modal.get('.version').text()).toBe('最新版本：v26.10.010900')
    expect(modal.get('.message').text()).toBe('本次更新提升了压缩速度')
    expect(modal.get('.notes').text()).toBe('修复若干问题')
    expect(progressText(modal)).toBe('0% ·')
    expect(modal.get('.fill').attributes('style')).toContain('width: 0%')
    expect(closeButton(modal).exists()).toBe(true)
    expect(laterButton(modal).text()).toBe('稍后再说')
    expect(startButton(modal).text()).toBe('立即更新')
    expect(startButton(modal).attributes('disabled')).toBeUndefined()
  })

  it('opens a forced offer with the start button as the only way on', async () => {
    const { modal } = await offered({ forceUpdate: true })
    expect(modal.get('.update-layer .title').text()).toBe('发现新版本（必须更新）')
    expect(closeButton(modal).exists()).toBe(false)
    expect(laterButton(modal).exists()).toBe(false)
    expect(modal.findAll('button').map((b) => b.text())).toEqual(['立即更新'])
  })

  it.each<[string, Record<string, unknown>, string, string]>([
    ['an empty message', { message: '' }, '.message', '发现新版本，建议立即更新'],
    ['no message', { message: undefined }, '.message', '发现新版本，建议立即更新'],
    ['an empty version', { latestVersion: '' }, '.version', '最新版本：v--'],
    ['no version', { latestVersion: undefined }, '.version', '最新版本：v--'],
    ['empty notes', { changelog: '' }, '.notes', '暂无更新说明'],
    ['no notes', { changelog: undefined }, '.notes', '暂无更新说明'],
  ])('fills in %s', async (_, over, selector, expected) => {
    const { modal } = await offered(over as Partial<UpdateCheckResult>)
    expect(modal.get(selector).text()).toBe(expected)
  })

  it('treats a missing forceUpdate as optional', async () => {
    const { modal } = await offered({ forceUpdate: undefined })
    expect(store.update.updateForced).toBe(false)
    expect(closeButton(modal).exists()).toBe(true)
  })

  it('shows change notes as plain text with their line breaks', async () => {
    const notes = '1. 新增 <b>批量</b> 导出\n2. 修复 <img src=x onerror=alert(1)> 崩溃\n&amp;'
    const { modal } = await offered({ changelog: notes })
    const box = modal.get('.notes').element as HTMLElement
    expect(box.textContent).toBe(notes)
    expect(box.children).toHaveLength(0)
  })
})

describe('dismissing the dialog', () => {
  // A real click on the layer is a press and a release there.
  async function clickLayer(m: VueWrapper) {
    await layer(m).trigger('mousedown')
    await layer(m).trigger('click')
  }

  it.each<[string, (m: VueWrapper) => Promise<unknown>]>([
    ['Escape', (m) => layer(m).trigger('keydown', { key: 'Escape' })],
    ['Escape on the document', async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['a click on the dimmed layer', clickLayer],
    ['closeUpdate', async () => store.closeUpdate()],
  ])('a forced offer stays after %s', async (_, act) => {
    const { modal } = await offered({ forceUpdate: true })
    await act(modal)
    await flushPromises()
    expect(layer(modal).exists()).toBe(true)
    expect(store.update.updateVisible).toBe(true)
  })

  it('a forced offer stays after a failed run too', async () => {
    const { modal } = await offered({ forceUpdate: true })
    await startButton(modal).trigger('click')
    failed({ message: '下载失败: 服务返回状态码 404' })
    store.closeUpdate()
    await flushPromises()
    expect(layer(modal).exists()).toBe(true)
  })

  it.each<[string, (m: VueWrapper) => Promise<unknown>]>([
    ['the close button', (m) => closeButton(m).trigger('click')],
    ['稍后再说', (m) => laterButton(m).trigger('click')],
    ['a click on the dimmed layer', clickLayer],
  ])('an optional offer closes with %s and stays closed', async (_, act) => {
    const { modal } = await offered()
    await act(modal)
    expect(layer(modal).exists()).toBe(false)
    // Only a progress event brings it back, and none comes without a run.
    failed({ message: '更新失败' })
    await flushPromises()
    expect(layer(modal).exists()).toBe(false)
  })

  it.each<[string, (m: VueWrapper) => Promise<unknown>]>([
    ['a click inside the panel', async (m) => {
      await m.get('.panel').trigger('mousedown')
      await m.get('.panel').trigger('click')
    }],
    ['a press in the panel released on the layer', async (m) => {
      await m.get('.notes').trigger('mousedown')
      await layer(m).trigger('click')
    }],
  ])('an optional offer stays after %s', async (_, act) => {
    const { modal } = await offered()
    await act(modal)
    expect(layer(modal).exists()).toBe(true)
  })
})

describe('update run', () => {
  it('starts the host run with the offered address and hash and locks the buttons', async () => {
    const { modal, host } = await offered()
    await startButton(modal).trigger('click')
    await flushPromises()
    expect(startCalls(host).map((c) => c.args)).toEqual([[OFFER.downloadUrl, OFFER.sha256]])
    expect(progressText(modal)).toBe('3% · 正在准备更新')
    expect(startButton(modal).text()).toBe('更新中...')
    expect(startButton(modal).attributes('disabled')).toBeDefined()
    expect(laterButton(modal).attributes('disabled')).toBeDefined()
    expect(closeButton(modal).attributes('disabled')).toBeUndefined()

    // A second press, or a direct call, starts nothing more while the run goes on.
    await startButton(modal).trigger('click')
    await store.startUpdate()
    await flushPromises()
    expect(startCalls(host)).toHaveLength(1)
  })

  it('passes an empty hash on as it came, for the host to refuse', async () => {
    const { modal, host } = await offered({ sha256: '' })
    await startButton(modal).trigger('click')
    await flushPromises()
    expect(startCalls(host).map((c) => c.args)).toEqual([[OFFER.downloadUrl, '']])
  })

  it.each([
    ['an optional', false],
    ['a forced', true],
  ])('does nothing for %s offer without a package address', async (_, forceUpdate) => {
    const { modal, host } = await offered({ downloadUrl: '', forceUpdate })
    await startButton(modal).trigger('click')
    await flushPromises()
    expect(startCalls(host)).toHaveLength(0)
    expect(startButton(modal).text()).toBe('立即更新')
    expect(progressText(modal)).toBe('0% ·')
    store.closeUpdate()
    await flushPromises()
    expect(layer(modal).exists()).toBe(forceUpdate)
  })

  it.each([
    ['its text', '更新任务无法启动', '3% · 更新任务无法启动'],
    ['"启动更新失败" without text', '', '3% · 启动更新失败'],
  ])('shows a refused start with %s and lets the user try again', async (_, error, line) => {
    let refuse = true
    const { modal, host } = await offered({}, {
      StartAppUpdate: () => {
        if (refuse) throw new Error(error)
        return null
      },
    })
    await startButton(modal).trigger('click')
    await flushPromises()
    expect(progressText(modal)).toBe(line)
    expect(startButton(modal).text()).toBe('立即更新')
    expect(store.update.updating).toBe(false)

    refuse = false
    await startButton(modal).trigger('click')
    await flushPromises()
    expect(startCalls(host)).toHaveLength(2)
    expect(progressText(modal)).toBe('3% · 正在准备更新')
  })

  it.each<[string, unknown, string, string]>([
    ['a download step', { percentage: 47, message: '正在下载 470 B / 1000 B' }, '47% · 正在下载 470 B / 1000 B', '47%'],
    ['a percentage above 100', { percentage: 130, message: '正在安装更新' }, '100% · 正在安装更新', '100%'],
    ['a negative percentage', { percentage: -4, message: '正在下载更新包' }, '0% · 正在下载更新包', '0%'],
    ['no percentage', { message: '正在校验文件完整性' }, '0% · 正在校验文件完整性', '0%'],
    ['a percentage as text', { percentage: '92', message: '正在校验文件完整性' }, '92% · 正在校验文件完整性', '92%'],
    ['a percentage that is no number', { percentage: 'abc', message: 'x' }, '0% · x', '0%'],
    ['an empty message', { percentage: 5, message: '' }, '5% · 正在更新', '5%'],
    ['no message', { percentage: 5 }, '5% · 正在更新', '5%'],
    ['no payload', null, '0% · 正在更新', '0%'],
  ])('shows progress from %s', async (_, payload, line, width) => {
    const { modal } = await offered()
    await startButton(modal).trigger('click')
    progress(payload)
    await flushPromises()
    expect(progressText(modal)).toBe(line)
    expect(modal.get('.fill').attributes('style')).toContain(`width: ${width}`)
  })

  it('keeps the last percentage on failure, shows its text and starts over from 3%', async () => {
    const { modal, host } = await offered()
    await startButton(modal).trigger('click')
    progress({ percentage: 5, message: '正在下载更新包' })
    progress({ percentage: 47, message: '正在下载 470 B / 1000 B' })
    failed({ message: '下载失败: 服务返回状态码 404' })
    await flushPromises()
    expect(progressText(modal)).toBe('47% · 下载失败: 服务返回状态码 404')
    expect(startButton(modal).text()).toBe('立即更新')
    expect(startButton(modal).attributes('disabled')).toBeUndefined()
    expect(laterButton(modal).attributes('disabled')).toBeUndefined()

    await startButton(modal).trigger('click')
    await flushPromises()
    expect(progressText(modal)).toBe('3% · 正在准备更新')
    expect(startCalls(host)).toHaveLength(2)
  })

  it.each([
    ['an empty message', { message: '' }],
    ['no message', {}],
    ['no payload', null],
  ])('shows the default failure text for %s', async (_, payload) => {
    const { modal } = await offered()
    await startButton(modal).trigger('click')
    failed(payload)
    await flushPromises()
    expect(progressText(modal)).toBe('3% · 更新失败，请稍后重试')
  })

  it('brings a dialog hidden during the run back with the next progress event', async () => {
    const { modal } = await offered()
    await startButton(modal).trigger('click')
    await closeButton(modal).trigger('click')
    expect(layer(modal).exists()).toBe(false)
    progress({ percentage: 61, message: '正在下载 6.1 MB / 10.0 MB' })
    await flushPromises()
    expect(layer(modal).exists()).toBe(true)
    expect(progressText(modal)).toBe('61% · 正在下载 6.1 MB / 10.0 MB')
    expect(startButton(modal).text()).toBe('更新中...')
  })

  it('keeps a run that failed while hidden out of sight', async () => {
    const { modal } = await offered()
    await startButton(modal).trigger('click')
    await laterButton(modal).trigger('click') // disabled during a run: nothing happens
    expect(layer(modal).exists()).toBe(true)
    await closeButton(modal).trigger('click')
    failed({ message: '文件校验失败: SHA256 不匹配' })
    await flushPromises()
    expect(layer(modal).exists()).toBe(false)
    expect(store.update.updateProgressText).toBe('文件校验失败: SHA256 不匹配')
  })

  it('holds the start button down at 100% until the process ends', async () => {
    const { modal } = await offered()
    await startButton(modal).trigger('click')
    progress({ percentage: 100, message: '更新完成，应用即将重启' })
    await flushPromises()
    expect(progressText(modal)).toBe('100% · 更新完成，应用即将重启')
    expect(startButton(modal).text()).toBe('更新中...')
    expect(startButton(modal).attributes('disabled')).toBeDefined()
  })

  it('stops reacting to events once the listeners are removed', async () => {
    installFakeHost({ CheckAppUpdate: () => OFFER, StartAppUpdate: () => null })
    const stop = store.listenUpdateEvents()
    await store.checkForUpdate()
    await store.startUpdate()
    stop()
    progress({ percentage: 80, message: '正在下载' })
    failed({ message: '下载失败' })
    expect(store.update.updatePercent).toBe(3)
    expect(store.update.updateProgressText).toBe('正在准备更新')
    expect(store.update.updating).toBe(true)
  })
})

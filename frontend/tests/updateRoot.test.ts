import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Component } from 'vue'
import { installFakeHost, type HostMethod } from './fakeHost'

let App: Component

beforeEach(async () => {
  vi.resetModules()
  vi.useFakeTimers()
  ;(await import('../src/bridge/events')).installHostEvents()
  App = (await import('../src/views/App.vue')).default
})

afterEach(() => {
  vi.useRealTimers()
  delete window.webkit
  delete window.__host
  document.body.innerHTML = ''
})

function host(check: HostMethod) {
  return installFakeHost({
    GetAppVersion: () => '26.09.081007',
    WindowIsMaximised: () => false,
    // The engines never answer: the update check must not wait for them.
    InitEnginePool: () => new Promise(() => {}),
    CheckAppUpdate: check,
    StartAppUpdate: () => null,
  })
}

const offer = {
  hasUpdate: true,
  latestVersion: '26.10.010900',
  forceUpdate: true,
  changelog: '',
  downloadUrl: 'https://example.test/mqdz.zip',
  sha256: 'cd'.repeat(32),
  publishedAt: '',
  message: '',
}

describe('root view and the update dialog', () => {
  it('checks once at start, without waiting for the engines, and shows the offer', async () => {
    const h = host(() => offer)
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    expect(h.calls.filter((c) => c.method === 'CheckAppUpdate')).toHaveLength(1)
    expect(root.get('.update-layer').text()).toContain('发现新版本（必须更新）')
    root.unmount()
  })

  it('has the events connected from the start and disconnects them when it goes away', async () => {
    host(() => offer)
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    await root.get('button.start').trigger('click')
    window.__host!.emit('app:update:progress', JSON.stringify({ percentage: 47, message: '正在下载' }))
    await flushPromises()
    expect(root.get('.progress-text').text()).toBe('47% · 正在下载')
    root.unmount()

    const { update } = await import('../src/stores/update')
    window.__host!.emit('app:update:failed', JSON.stringify({ message: '下载失败' }))
    expect(update.updating).toBe(true)
    expect(update.updateProgressText).toBe('正在下载')
  })

  it('shows no dialog when there is no offer', async () => {
    host(() => ({ ...offer, hasUpdate: false }))
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    expect(root.find('.update-layer').exists()).toBe(false)
    root.unmount()
  })
})

import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toasts } from '../src/stores/toast'
import App from '../src/views/App.vue'
import { installFakeHost } from './fakeHost'

describe('root view', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    toasts.splice(0)
  })
  afterEach(() => {
    vi.useRealTimers()
    delete window.webkit
    toasts.splice(0)
    document.body.innerHTML = ''
  })

  it('starts the engine pool when mounted and shows its failure as an error toast', async () => {
    const host = installFakeHost({
      GetAppVersion: () => '26.09.081007',
      WindowIsMaximised: () => false,
      InitEnginePool: () => {
        throw new Error('无法启动压缩引擎')
      },
    })
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    expect(host.calls.map((c) => c.method)).toContain('InitEnginePool')
    expect(host.calls.map((c) => c.method)).not.toContain('EnginesReady')
    const toast = root.get('.toast')
    expect(toast.classes()).toContain('error')
    expect(toast.text()).toBe('处理引擎加载失败：无法启动压缩引擎')
    root.unmount()
  })

  it('lays out the top bar, the support float and the toast host, without the drop overlay', async () => {
    installFakeHost({ InitEnginePool: () => null, EnginesReady: () => true, WindowIsMaximised: () => false })
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    expect(root.find('header.topbar').exists()).toBe(true)
    expect(root.find('[aria-label="联系客服"]').exists()).toBe(true)
    expect(root.find('[aria-live="polite"]').exists()).toBe(true)
    expect(root.find('.drop-overlay').exists()).toBe(false)
    expect(toasts).toHaveLength(0)
    root.unmount()
  })

  it('leaves no polling behind once unmounted', async () => {
    const host = installFakeHost({ InitEnginePool: () => null, EnginesReady: () => false, WindowIsMaximised: () => false })
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    root.unmount()
    const before = host.calls.length
    await vi.advanceTimersByTimeAsync(2000)
    expect(host.calls.length).toBe(before)
  })
})

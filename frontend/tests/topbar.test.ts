import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import AppTopbar from '../src/views/AppTopbar.vue'
import { installFakeHost, type HostMethod } from './fakeHost'

function host(overrides: Record<string, HostMethod> = {}) {
  return installFakeHost({
    GetAppVersion: () => '26.09.081007',
    WindowIsMaximised: () => false,
    WindowToggleMaximise: () => null,
    WindowMinimise: () => null,
    Quit: () => null,
    BrowserOpenURL: () => null,
    ...overrides,
  })
}

describe('AppTopbar', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    vi.useRealTimers()
    delete window.webkit
  })

  it('shows the title and the version the host gives', async () => {
    host()
    const bar = mount(AppTopbar)
    expect(bar.get('[data-testid=version]').text()).toBe('v--')
    await flushPromises()
    expect(bar.text()).toContain('沐禾图片压缩')
    expect(bar.get('[data-testid=version]').text()).toBe('v26.09.081007')
    bar.unmount()
  })

  it.each([
    ['no host', null],
    ['a failing host', { GetAppVersion: () => { throw new Error('x') } }],
    ['an empty version', { GetAppVersion: () => '' }],
  ])('keeps "v--" with %s', async (_, overrides) => {
    if (overrides) host(overrides)
    const bar = mount(AppTopbar)
    await flushPromises()
    expect(bar.get('[data-testid=version]').text()).toBe('v--')
    bar.unmount()
  })

  it('asks at once and every 300 ms whether the window is maximised, and stops when gone', async () => {
    const h = host()
    const bar = mount(AppTopbar)
    await flushPromises()
    const asks = () => h.calls.filter((c) => c.method === 'WindowIsMaximised').length
    expect(asks()).toBe(1)
    await vi.advanceTimersByTimeAsync(900)
    expect(asks()).toBe(4)
    bar.unmount()
    await vi.advanceTimersByTimeAsync(900)
    expect(asks()).toBe(4)
  })

  it('drops the drag-region mark while maximised and sets it again when restored', async () => {
    let maximised = false
    host({ WindowIsMaximised: () => maximised })
    const bar = mount(AppTopbar)
    await flushPromises()
    expect(bar.get('header').attributes()).toHaveProperty('data-drag-region')
    maximised = true
    await vi.advanceTimersByTimeAsync(300)
    expect(bar.get('header').attributes()).not.toHaveProperty('data-drag-region')
    maximised = false
    await vi.advanceTimersByTimeAsync(300)
    expect(bar.get('header').attributes()).toHaveProperty('data-drag-region')
    bar.unmount()
  })

  it('keeps the maximised flag when the query fails', async () => {
    let answer: () => boolean = () => true
    host({ WindowIsMaximised: () => answer() })
    const bar = mount(AppTopbar)
    await flushPromises()
    answer = () => {
      throw new Error('x')
    }
    await vi.advanceTimersByTimeAsync(600)
    expect(bar.get('header').attributes()).not.toHaveProperty('data-drag-region')
    bar.unmount()
  })

  it.each([
    ['最小化', 'WindowMinimise', []],
    ['最大化', 'WindowToggleMaximise', []],
    ['关闭', 'Quit', []],
    ['打开官网查看更多服务', 'BrowserOpenURL', [import.meta.env.VITE_VENDOR_URL]],
  ])('the button titled %s calls %s', async (title, method, args) => {
    const h = host()
    const bar = mount(AppTopbar)
    await flushPromises()
    h.calls.length = 0
    await bar.get(`button[title="${title}"]`).trigger('click')
    await flushPromises()
    expect(h.calls[0]).toEqual({ method, args })
    bar.unmount()
  })

  it('marks every button as excluded from dragging', () => {
    const bar = mount(AppTopbar)
    const buttons = bar.findAll('button')
    expect(buttons.map((b) => b.text() || b.attributes('title'))).toEqual([
      '更多服务 >',
      '设置',
      '心愿单',
      '最小化',
      '最大化',
      '关闭',
    ])
    for (const b of buttons) expect(b.attributes()).toHaveProperty('data-no-drag')
    bar.unmount()
  })

  it.each([
    ['wish', 'button.wish', 'settings'],
    ['settings', 'button[title="设置"]', 'wish'],
  ])('announces the %s entry to the root view', async (event, selector, other) => {
    const bar = mount(AppTopbar)
    await bar.get(selector).trigger('click')
    expect(bar.emitted(event)).toHaveLength(1)
    expect(bar.emitted(other)).toBeUndefined()
    bar.unmount()
  })
})

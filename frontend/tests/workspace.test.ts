import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toasts } from '../src/stores/toast'
import { createWorkspace } from '../src/stores/workspace'
import type { EnginePool } from '../src/bridge/enginePool'
import { installFakeHost } from './fakeHost'

function fakePool(overrides: Partial<EnginePool> = {}): EnginePool {
  return {
    initPool: vi.fn(() => Promise.resolve()),
    allReady: vi.fn(() => Promise.resolve(true)),
    processImage: vi.fn(() => Promise.reject(new Error('unused'))),
    ...overrides,
  }
}

describe('workspace start-up', () => {
  beforeEach(() => {
    toasts.splice(0)
  })
  afterEach(() => {
    delete window.webkit
    toasts.splice(0)
  })

  it('starts with the engines not ready and the overlay hidden', () => {
    const ws = createWorkspace({ pool: fakePool() })
    expect(ws.enginesReady).toBe(false)
    expect(ws.isDragging).toBe(false)
  })

  it.each([
    ['all engines ready', true],
    ['not every engine ready', false],
  ])('takes enginesReady from allReady after initPool: %s', async (_, ready) => {
    const order: string[] = []
    const pool = fakePool({
      initPool: vi.fn(async () => {
        order.push('init')
      }),
      allReady: vi.fn(async () => {
        order.push('ready')
        return ready
      }),
    })
    const ws = createWorkspace({ pool })
    await ws.start()
    expect(order).toEqual(['init', 'ready'])
    expect(ws.enginesReady).toBe(ready)
    expect(toasts).toHaveLength(0)
  })

  it.each([
    ['a message', new Error('压缩引擎崩溃：exit 1'), '处理引擎加载失败：压缩引擎崩溃：exit 1'],
    ['an empty message', new Error(''), '处理引擎加载失败：'],
    ['a plain text', '引擎缺失', '处理引擎加载失败：引擎缺失'],
  ])('shows one error toast when initPool fails with %s', async (_, failure, text) => {
    const pool = fakePool({ initPool: vi.fn(() => Promise.reject(failure)) })
    const ws = createWorkspace({ pool })
    await ws.start()
    expect(ws.enginesReady).toBe(false)
    expect(pool.allReady).not.toHaveBeenCalled()
    expect(toasts.map((t) => [t.type, t.message])).toEqual([['error', text]])
  })

  it('does not retry: a second start returns the first run', async () => {
    const pool = fakePool({ initPool: vi.fn(() => Promise.reject(new Error('x'))) })
    const ws = createWorkspace({ pool })
    await ws.start()
    await ws.start()
    expect(pool.initPool).toHaveBeenCalledTimes(1)
    expect(toasts).toHaveLength(1)
  })

  it('leaves the flag down without a toast when the readiness answer fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const pool = fakePool({ allReady: vi.fn(() => Promise.reject(new Error('lost'))) })
    const ws = createWorkspace({ pool })
    await ws.start()
    expect(ws.enginesReady).toBe(false)
    expect(toasts).toHaveLength(0)
  })

  it('shows the host text through the real pool facade', async () => {
    installFakeHost({
      InitEnginePool: () => {
        throw new Error('无法启动压缩引擎: mqdz-engine not found')
      },
    })
    const ws = createWorkspace()
    await ws.start()
    expect(toasts.map((t) => t.message)).toEqual([
      '处理引擎加载失败：无法启动压缩引擎: mqdz-engine not found',
    ])
  })

  it('shows the not-initialised text when the page runs without a host', async () => {
    const ws = createWorkspace()
    await ws.start()
    expect(ws.enginesReady).toBe(false)
    expect(toasts.map((t) => t.message)).toEqual(['处理引擎加载失败：后端未初始化'])
  })

  it('reads readiness from the host once the pool has started', async () => {
    const host = installFakeHost({ InitEnginePool: () => null, EnginesReady: () => true })
    const ws = createWorkspace()
    await ws.start()
    expect(ws.enginesReady).toBe(true)
    expect(host.calls.map((c) => c.method)).toEqual(['InitEnginePool', 'EnginesReady', 'TakeLaunchPaths'])
  })

  it('runs the registered disconnects once on stop, and at once after it', async () => {
    const ws = createWorkspace({ pool: fakePool() })
    const a = vi.fn()
    const b = vi.fn()
    ws.onStop(a)
    ws.stop()
    ws.stop()
    expect(a).toHaveBeenCalledTimes(1)
    ws.onStop(b)
    expect(b).toHaveBeenCalledTimes(1)
  })
})

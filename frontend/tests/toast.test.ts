import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

type ToastModule = typeof import('../src/stores/toast')

async function freshToasts(): Promise<ToastModule> {
  vi.resetModules()
  return import('../src/stores/toast')
}

describe('toast store', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('numbers toasts from 1 upwards and keeps them oldest first', async () => {
    const { toasts, showToast, showError, showSuccess } = await freshToasts()
    expect(showToast('一')).toBe(1)
    expect(showError('二')).toBe(2)
    expect(showSuccess('三')).toBe(3)
    expect(toasts.map((t) => [t.id, t.message, t.type])).toEqual([
      [1, '一', 'info'],
      [2, '二', 'error'],
      [3, '三', 'success'],
    ])
  })

  it.each([
    ['undefined message', undefined, ''],
    ['null message', null, ''],
    ['empty message', '', ''],
  ])('keeps a toast with %s as empty text', async (_, message, shown) => {
    const { toasts, showError } = await freshToasts()
    showError(message)
    expect(toasts).toHaveLength(1)
    expect(toasts[0]).toMatchObject({ message: shown, type: 'error' })
  })

  it('defaults the type to info', async () => {
    const { toasts, showToast } = await freshToasts()
    showToast('x')
    expect(toasts[0].type).toBe('info')
  })

  it('removes a toast exactly 3500 ms after it was added', async () => {
    const { toasts, showToast } = await freshToasts()
    showToast('a')
    vi.advanceTimersByTime(3499)
    expect(toasts).toHaveLength(1)
    vi.advanceTimersByTime(1)
    expect(toasts).toHaveLength(0)
  })

  it('lets toasts made 1 s apart leave one by one, each on its own timer', async () => {
    const { toasts, showToast } = await freshToasts()
    showToast('a')
    vi.advanceTimersByTime(1000)
    showToast('b')
    vi.advanceTimersByTime(1000)
    showToast('c')
    expect(toasts.map((t) => t.message)).toEqual(['a', 'b', 'c'])

    vi.advanceTimersByTime(1500) // t = 3.5 s
    expect(toasts.map((t) => t.message)).toEqual(['b', 'c'])
    vi.advanceTimersByTime(1000) // t = 4.5 s
    expect(toasts.map((t) => t.message)).toEqual(['c'])
    vi.advanceTimersByTime(999)
    expect(toasts.map((t) => t.message)).toEqual(['c'])
    vi.advanceTimersByTime(1)
    expect(toasts).toHaveLength(0)
  })

  it('does not merge equal messages and removes each by its own id', async () => {
    const { toasts, showSuccess } = await freshToasts()
    const first = showSuccess('已保存')
    const second = showSuccess('已保存')
    expect(first).not.toBe(second)
    expect(toasts).toHaveLength(2)
    vi.advanceTimersByTime(3500)
    expect(toasts).toHaveLength(0)
  })

  it('is not limited in number', async () => {
    const { toasts, showToast } = await freshToasts()
    for (let i = 0; i < 50; i++) showToast(String(i))
    expect(toasts).toHaveLength(50)
    expect(new Set(toasts.map((t) => t.id)).size).toBe(50)
  })
})

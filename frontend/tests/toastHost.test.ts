import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { showError, showSuccess, showToast } from '../src/stores/toast'
import ToastHost from '../src/views/ToastHost.vue'

describe('ToastHost', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('shows each toast with the class of its type, newest last, and drops it when it leaves', async () => {
    const host = mount(ToastHost)
    showToast('普通')
    showSuccess('成功')
    showError('')
    await nextTick()
    const shown = host.findAll('.toast')
    expect(shown.map((t) => [t.text(), t.classes()])).toEqual([
      ['普通', ['toast', 'info']],
      ['成功', ['toast', 'success']],
      ['', ['toast', 'error']],
    ])
    expect(host.attributes('aria-live')).toBe('polite')

    vi.advanceTimersByTime(3500)
    await nextTick()
    expect(host.findAll('.toast')).toHaveLength(0)
    host.unmount()
  })
})

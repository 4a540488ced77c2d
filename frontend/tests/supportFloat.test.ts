import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import SupportFloat from '../src/views/SupportFloat.vue'
import { clampFloatTop, useSupportFloat } from '../src/views/supportFloat'

describe('clampFloatTop', () => {
  it.each([
    // top, window height, float height, expected
    [200, 650, 100, 200],
    [16, 650, 100, 16],
    [-500, 650, 100, 16],
    [15, 650, 100, 16],
    [534, 650, 100, 534],
    [535, 650, 100, 534],
    [5000, 650, 100, 534],
    // a window too short for the float keeps it 16 px below the top
    [300, 120, 100, 16],
  ])('top %d in a %d px window with a %d px float gives %d', (top, h, fh, expected) => {
    expect(clampFloatTop(top, h, fh)).toBe(expected)
  })
})

function fakeFloat(top: number, height: number): Element {
  const el = document.createElement('div')
  el.getBoundingClientRect = () => ({ top, height, bottom: top + height }) as DOMRect
  return el
}
const mouse = (type: string, clientY = 0, button = 0) =>
  new MouseEvent(type, { bubbles: true, cancelable: true, clientY, button })

describe('support float behaviour', () => {
  let float: ReturnType<typeof useSupportFloat>

  beforeEach(() => {
    vi.useFakeTimers()
    vi.stubGlobal('innerHeight', 650)
    float = useSupportFloat(window)
  })
  afterEach(() => {
    float.dispose()
    vi.useRealTimers()
  })

  it('starts hidden and centred', () => {
    expect(float.cardShown.value).toBe(false)
    expect(float.top.value).toBeNull()
  })

  it('shows on enter and hides 200 ms after leaving', () => {
    float.enter()
    expect(float.cardShown.value).toBe(true)
    float.leave()
    vi.advanceTimersByTime(199)
    expect(float.cardShown.value).toBe(true)
    vi.advanceTimersByTime(1)
    expect(float.cardShown.value).toBe(false)
  })

  it('stays shown when the pointer comes back within 200 ms', () => {
    float.enter()
    float.leave() // off the entry
    vi.advanceTimersByTime(150)
    float.enter() // onto the card
    vi.advanceTimersByTime(1000)
    expect(float.cardShown.value).toBe(true)
  })

  it('restarts the timer on a new leave', () => {
    float.enter()
    float.leave()
    vi.advanceTimersByTime(150)
    float.leave()
    vi.advanceTimersByTime(150)
    expect(float.cardShown.value).toBe(true)
    vi.advanceTimersByTime(50)
    expect(float.cardShown.value).toBe(false)
  })

  it('moves vertically by the pointer travel, clamped to 16 px from either edge', () => {
    const press = mouse('mousedown', 300)
    float.pressEntry(press, fakeFloat(275, 100))
    expect(press.defaultPrevented).toBe(true) // the press does not take the focus
    expect(float.dragging.value).toBe(true)

    window.dispatchEvent(mouse('mousemove', 340))
    expect(float.top.value).toBe(315)
    window.dispatchEvent(mouse('mousemove', 5000))
    expect(float.top.value).toBe(650 - 100 - 16)
    window.dispatchEvent(mouse('mousemove', -5000))
    expect(float.top.value).toBe(16)

    window.dispatchEvent(mouse('mouseup'))
    expect(float.dragging.value).toBe(false)
    window.dispatchEvent(mouse('mousemove', 400))
    expect(float.top.value).toBe(16) // no longer follows the pointer
  })

  it('starts a move with any mouse button', () => {
    float.pressEntry(mouse('mousedown', 300, 2), fakeFloat(275, 100))
    window.dispatchEvent(mouse('mousemove', 310))
    expect(float.top.value).toBe(285)
  })

  it('takes a later press from where the float stands', () => {
    float.pressEntry(mouse('mousedown', 300), fakeFloat(275, 100))
    window.dispatchEvent(mouse('mousemove', 250))
    window.dispatchEvent(mouse('mouseup'))
    expect(float.top.value).toBe(225)
    float.pressEntry(mouse('mousedown', 100), fakeFloat(225, 100))
    window.dispatchEvent(mouse('mousemove', 110))
    expect(float.top.value).toBe(235)
  })

  it('ignores leaves while moved, and clears the mark 50 ms after release', () => {
    float.enter()
    float.pressEntry(mouse('mousedown', 300), fakeFloat(275, 100))
    window.dispatchEvent(mouse('mousemove', 320))
    expect(float.moved.value).toBe(true)
    float.leave()
    vi.advanceTimersByTime(500)
    expect(float.cardShown.value).toBe(true)

    window.dispatchEvent(mouse('mouseup'))
    vi.advanceTimersByTime(49)
    expect(float.moved.value).toBe(true)
    float.leave()
    vi.advanceTimersByTime(300)
    expect(float.cardShown.value).toBe(true) // a move ending outside keeps the card
    vi.advanceTimersByTime(1)
    expect(float.moved.value).toBe(false)

    float.enter()
    float.leave()
    vi.advanceTimersByTime(200)
    expect(float.cardShown.value).toBe(false)
  })

  it('hides after a press without movement like after any leave', () => {
    float.enter()
    float.pressEntry(mouse('mousedown', 300), fakeFloat(275, 100))
    float.leave()
    vi.advanceTimersByTime(200)
    expect(float.cardShown.value).toBe(false)
  })

  it('ends the drag look and the mark on blur, but keeps moving until release', () => {
    float.pressEntry(mouse('mousedown', 300), fakeFloat(275, 100))
    window.dispatchEvent(mouse('mousemove', 310))
    window.dispatchEvent(new Event('blur'))
    expect(float.dragging.value).toBe(false)
    expect(float.moved.value).toBe(false)
    window.dispatchEvent(mouse('mousemove', 330))
    expect(float.top.value).toBe(305)
    window.dispatchEvent(mouse('mouseup'))
    window.dispatchEvent(mouse('mousemove', 400))
    expect(float.top.value).toBe(305)
  })

  it('cancels a pending hide when disposed', () => {
    float.enter()
    float.leave()
    float.dispose()
    vi.advanceTimersByTime(1000)
    expect(float.cardShown.value).toBe(true)
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('SupportFloat view', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.stubGlobal('innerHeight', 650)
  })
  afterEach(() => vi.useRealTimers())

  it('shows the entry, and the card with its texts on hover', async () => {
    const view = mount(SupportFloat, { attachTo: document.body })
    const entry = view.get('[aria-label="联系客服"]')
    expect(entry.text()).toBe('联系客服')
    expect(view.get('.card').isVisible()).toBe(false)

    await entry.trigger('mouseenter')
    const card = view.get('.card')
    expect(card.isVisible()).toBe(true)
    expect(card.text()).toContain('微信扫码直接咨询客服')
    expect(card.text()).toContain('无需添加好友，1对1解答')
    expect(card.text()).toContain('紧急客服热线')
    expect(card.text()).toContain(import.meta.env.VITE_HOTLINE)
    const qr = view.get('img[alt="客服二维码"]')
    expect(qr.attributes('draggable')).toBe('false')
    expect(qr.attributes('src')).toMatch(/^data:image\/svg\+xml;base64,/)

    await entry.trigger('mouseleave')
    await card.trigger('mouseenter')
    vi.advanceTimersByTime(300)
    await nextTick()
    expect(card.isVisible()).toBe(true)
    await card.trigger('mouseleave')
    vi.advanceTimersByTime(200)
    await nextTick()
    expect(card.isVisible()).toBe(false)
    view.unmount()
  })

  it('is centred until dragged, then stands at the clamped top', async () => {
    const view = mount(SupportFloat, { attachTo: document.body })
    const root = view.get('.service-float').element as HTMLElement
    expect(root.style.top).toBe('50%')
    root.getBoundingClientRect = () => ({ top: 275, height: 100 }) as DOMRect

    await view.get('[aria-label="联系客服"]').trigger('mousedown', { clientY: 300 })
    expect(view.get('.entry').classes()).toContain('dragging')
    window.dispatchEvent(new MouseEvent('mousemove', { clientY: 9000 }))
    await nextTick()
    expect(root.style.top).toBe('534px')
    expect(root.style.transform).toBe('')
    window.dispatchEvent(new MouseEvent('mouseup'))
    await nextTick()
    expect(view.get('.entry').classes()).not.toContain('dragging')
    view.unmount()
  })

  it('leaves no timer behind when it goes away', async () => {
    const view = mount(SupportFloat, { attachTo: document.body })
    await view.get('[aria-label="联系客服"]').trigger('mouseenter')
    await view.get('[aria-label="联系客服"]').trigger('mouseleave')
    expect(vi.getTimerCount()).toBe(1)
    view.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('support QR code', () => {
  it('encodes the vendor address', async () => {
    const { default: url } = await import('virtual:support-qr')
    const svg = atob(url.replace(/^data:image\/svg\+xml;base64,/, ''))
    expect(svg).toContain('<svg')
    // The same generator with the same address gives the same picture.
    const QRCode = (await import('qrcode')).default
    const expected = await QRCode.toString(import.meta.env.VITE_VENDOR_URL, {
      type: 'svg',
      errorCorrectionLevel: 'M',
      margin: 1,
      color: { dark: '#111111ff', light: '#ffffffff' },
    })
    expect(svg).toBe(expected)
  })
})

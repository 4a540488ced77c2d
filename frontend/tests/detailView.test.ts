import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { toasts } from '../src/stores/toast'
import { closeWish, openWish } from '../src/stores/wish'
import WishModal from '../src/views/WishModal.vue'
import { layoutSizes, openDetail, press } from './detailHarness'

const CROP_TIP = '拖拽画选区 · 拖动选框调整位置 · 拖角改变大小 · 双击应用'
const COMPARE_TIP = '按住拖动平移 · 滚轮缩放 · 双击适配'

beforeEach(() => {
  toasts.splice(0)
  layoutSizes({ 'compare-area': [900, 400], 'crop-stage': [500, 400] })
})
afterEach(() => {
  document.body.innerHTML = ''
  toasts.splice(0)
})

describe('detail header and status text', () => {
  it('shows the name with its tooltip, the size and the compared result with its change', async () => {
    const { view, tasks } = await openDetail({ name: 'a-rather-long-photo-name.jpg', bytes: 2000 })
    await tasks[0].succeed('a-rather-long-photo-name.jpg', 1000)
    const name = view.get('.name')
    expect(name.text()).toBe('a-rather-long-photo-name.jpg')
    expect(name.attributes('title')).toBe('a-rather-long-photo-name.jpg')
    expect(view.get('[data-testid="detail-size"]').text()).toBe('1000×800')
    expect(view.get('[data-testid="status-text"]').text()).toMatch(/^2\.0KB → 1\.0KB\s*-50\.0%$/)
    expect(view.get('.new').text()).toBe('1.0KB')
    expect(view.get('[data-testid="change-pill"]').text()).toBe('-50.0%')
    expect(view.find('[data-testid="compare-area"]').exists()).toBe(true)
    view.unmount()
  })

  it('reads 0% when the source was kept', async () => {
    const { view, tasks } = await openDetail({ bytes: 2000 })
    await tasks[0].succeed('photo.jpg', 2400)
    expect(view.get('[data-testid="change-pill"]').text()).toBe('0%')
    expect(view.get('.new').text()).toBe('2.0KB')
    view.unmount()
  })

  it('shows the processing overlay and disables both toggles while working', async () => {
    const { view } = await openDetail()
    expect(view.get('[data-testid="status-text"]').text()).toBe('处理中…')
    expect(view.find('[data-testid="working-overlay"]').text()).toBe('处理中…')
    expect(view.find('[data-testid="compare-area"]').exists()).toBe(false)
    expect(view.get('[data-testid="toggle-crop"]').attributes('disabled')).toBeDefined()
    expect(view.get('[data-testid="toggle-resize"]').attributes('disabled')).toBeDefined()
    view.unmount()
  })

  it('shows a failure in red with the full text as tooltip, and the toggles work again', async () => {
    const { view, tasks } = await openDetail()
    await tasks[0].fail('不支持的格式')
    const status = view.get('[data-testid="status-text"]')
    expect(status.text()).toBe('不支持的格式')
    expect(status.classes()).toContain('failed')
    expect(status.attributes('title')).toBe('不支持的格式')
    expect(view.get('[data-testid="toggle-crop"]').attributes('disabled')).toBeUndefined()
    expect(view.find('[data-testid="working-overlay"]').exists()).toBe(false)
    view.unmount()
  })

  it('shows the size empty while it is unknown', async () => {
    const { view } = await openDetail({ size: { width: 0, height: 0 } })
    expect(view.get('[data-testid="detail-size"]').text()).toBe('')
    view.unmount()
  })

  it('shows the tips of a waiting item, by crop mode', async () => {
    const { ws, view, tasks } = await openDetail()
    // As if it waited in its queue behind others.
    await tasks[0].fail('x')
    ws.images[0].status = 'pending'
    await nextTick()
    expect(view.get('[data-testid="status-text"]').text()).toBe(COMPARE_TIP)
    await view.get('[data-testid="toggle-crop"]').trigger('click')
    expect(view.get('[data-testid="status-text"]').text()).toBe(CROP_TIP)
    view.unmount()
  })
})

describe('detail toggles', () => {
  it('switches between the crop editor and the resize bar, highlighting the active one', async () => {
    const { view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    const crop = view.get('[data-testid="toggle-crop"]')
    const resize = view.get('[data-testid="toggle-resize"]')

    await resize.trigger('click')
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(true)
    expect(resize.classes()).toContain('on')
    expect(document.activeElement).toBe(view.get('[data-testid="resize-width"]').element)

    await crop.trigger('click')
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(false)
    expect(view.find('[data-testid="crop-toolbar"]').exists()).toBe(true)
    expect(view.find('[data-testid="crop-stage"]').exists()).toBe(true)
    expect([crop.classes('on'), resize.classes('on')]).toEqual([true, false])

    await resize.trigger('click')
    expect(view.find('[data-testid="crop-stage"]').exists()).toBe(false)
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(true)

    await resize.trigger('click')
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(false)
    expect(view.find('[data-testid="compare-area"]').exists()).toBe(true)
    view.unmount()
  })

  it.each([
    ['both empty', '', '', false],
    ['both 0', '0', '0', false],
    ['a negative width only', '-3', '', false],
    ['a width', '800', '', true],
    ['a height', '', '600', true],
  ])('enables "应用" only for a positive entry: %s', async (_, w, h, enabled) => {
    const { view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-resize"]').trigger('click')
    await view.get('[data-testid="resize-width"]').setValue(w)
    await view.get('[data-testid="resize-height"]').setValue(h)
    const apply = view.get('[data-testid="resize-bar"] button')
    expect(apply.text()).toBe('应用')
    expect(apply.attributes('disabled') === undefined).toBe(enabled)
    expect(apply.attributes('title')).toBe(enabled ? undefined : '请先填写目标宽或高')
    view.unmount()
  })

  it('enables "应用裁剪" only for a selection over 1 × 1', async () => {
    const { view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-crop"]').trigger('click')
    await nextTick()
    const apply = () => view.get('[data-testid="crop-toolbar"] .primary')
    expect(apply().text()).toBe('应用裁剪')
    expect(apply().attributes('disabled')).toBeUndefined()
    // A click beside the selection leaves a 0 × 0 one.
    const stage = view.get('[data-testid="crop-stage"]').element
    stage.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: 10, clientY: 10, button: 0, pointerId: 1 }))
    window.dispatchEvent(new PointerEvent('pointerup', { clientX: 10, clientY: 10, pointerId: 1 }))
    await nextTick()
    expect(apply().attributes('disabled')).toBeDefined()
    view.unmount()
  })
})

describe('detail keyboard', () => {
  it('Escape closes the resize bar first, then the dialog', async () => {
    const { ws, view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-resize"]').trigger('click')
    press('Escape', view.get('[data-testid="resize-width"]').element)
    await nextTick()
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(false)
    expect(ws.detailId).not.toBeNull()
    press('Escape')
    expect(ws.detailId).toBeNull()
    view.unmount()
  })

  it('Escape leaves crop mode first, then closes the dialog', async () => {
    const { ws, view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-crop"]').trigger('click')
    press('Escape')
    await nextTick()
    expect(view.find('[data-testid="crop-stage"]').exists()).toBe(false)
    expect(ws.detailId).not.toBeNull()
    press('Escape')
    expect(ws.detailId).toBeNull()
    view.unmount()
  })

  it('Escape is for the dialog on top: a wish dialog over the detail leaves the detail as it is', async () => {
    const { ws, view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-resize"]').trigger('click')
    const wishView = mount(WishModal, { attachTo: document.body })
    openWish()
    await nextTick()
    press('Escape')
    press('Escape')
    await nextTick()
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(true)
    expect(ws.detailId).not.toBeNull()
    closeWish()
    await nextTick()
    press('Escape')
    await nextTick()
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(false)
    wishView.unmount()
    view.unmount()
  })

  it('other keys do nothing and the listener goes with the dialog', async () => {
    const { ws, view } = await openDetail()
    press('Enter')
    expect(ws.detailId).not.toBeNull()
    view.unmount()
    press('Escape')
    expect(ws.detailId).not.toBeNull()
  })

  it('Enter in a resize entry asks for that width with the ratio kept, then empties the bar', async () => {
    const { view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-resize"]').trigger('click')
    await view.get('[data-testid="resize-width"]').setValue('800')
    // The empty side shows what the engine will make of it.
    expect(view.get('[data-testid="resize-height"]').attributes('placeholder')).toBe('640')
    await view.get('[data-testid="resize-width"]').trigger('keydown', { key: 'Enter' })
    expect(tasks).toHaveLength(2)
    expect(tasks[1].ops).toEqual({
      crop: { enabled: false, region: null },
      resize: { width: 800, height: null },
      compress: { enabled: false, jpgQuality: 92 },
    })
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(false)
    view.unmount()
  })

  it('Enter in the height entry with both filled asks for exactly that size', async () => {
    const { view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-resize"]').trigger('click')
    await view.get('[data-testid="resize-width"]').setValue('640')
    await view.get('[data-testid="resize-height"]').setValue('480')
    await view.get('[data-testid="resize-height"]').trigger('keydown', { key: 'Enter' })
    expect(tasks[1].ops.resize).toEqual({ width: 640, height: 480 })
    view.unmount()
  })

  it('Enter with nothing valid typed does nothing', async () => {
    const { view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-resize"]').trigger('click')
    await view.get('[data-testid="resize-width"]').setValue('0')
    await view.get('[data-testid="resize-width"]').trigger('keydown', { key: 'Enter' })
    expect(tasks).toHaveLength(1)
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(true)
    view.unmount()
  })

  it('a refused resize while the item works keeps the bar and its entries', async () => {
    const { ws, view, tasks } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await view.get('[data-testid="toggle-resize"]').trigger('click')
    await view.get('[data-testid="resize-width"]').setValue('500')
    ws.images[0].status = 'working'
    await flushPromises()
    await view.get('[data-testid="resize-width"]').trigger('keydown', { key: 'Enter' })
    expect(toasts.map((t) => [t.type, t.message])).toEqual([['error', '图片处理中，请稍候再试']])
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(true)
    expect((view.get('[data-testid="resize-width"]').element as HTMLInputElement).value).toBe('500')
    view.unmount()
  })
})

describe('detail closing', () => {
  it('closes by the close button and by a click beside the dialog, not by a drag released there', async () => {
    const { ws, view } = await openDetail()
    const layer = view.get('[data-testid="detail-layer"]').element
    const dialog = view.get('[role="dialog"]').element

    // Pressed inside, released beside: the click lands on the layer but does not close.
    dialog.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    layer.dispatchEvent(new MouseEvent('click', { bubbles: true }))
    expect(ws.detailId).not.toBeNull()

    layer.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    layer.dispatchEvent(new MouseEvent('click', { bubbles: true }))
    expect(ws.detailId).toBeNull()

    ws.openDetail(ws.images[0])
    await nextTick()
    expect(view.get('.close').attributes('title')).toBe('关闭')
    await view.get('.close').trigger('click')
    expect(ws.detailId).toBeNull()
    view.unmount()
  })
})

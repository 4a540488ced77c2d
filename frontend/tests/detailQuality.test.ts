// The detail dialog's quality control: the image it shows is compressed again with the quality
// chosen, once the control has rested; the dialog keeps comparing and shows the new sizes.
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toasts } from '../src/stores/toast'
import { layoutSizes, openDetail } from './detailHarness'

beforeEach(() => {
  toasts.splice(0)
  layoutSizes({ 'compare-area': [900, 400], 'crop-stage': [500, 400] })
  // Only the debounce's timers: the harness's promise flushing keeps its own.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
})
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
  toasts.splice(0)
})

const control = (view: VueWrapper) => view.find('[data-testid="quality-control"]')
const range = (view: VueWrapper) => view.get<HTMLInputElement>('[data-testid="quality-range"]')
const status = (view: VueWrapper) => view.get('[data-testid="status-text"]').text()

async function move(view: VueWrapper, value: number) {
  await range(view).setValue(String(value))
}

async function rest() {
  await vi.advanceTimersByTimeAsync(300)
  await flushPromises()
}

describe('the quality control', () => {
  it.each([
    ['photo.jpg', '质量', '1', '100', '70'],
    ['shot.png', '最高质量', '0', '100', '100'],
    ['anim.gif', '颜色', '2', '256', '256'],
  ])('of %s reads "%s" from %s to %s at the settings\' %s', async (name, label, min, max, value) => {
    const { view, tasks } = await openDetail({ name })
    await tasks[0].succeed(name, 1000)
    expect(control(view).get('label').text()).toBe(label)
    expect([range(view).attributes('min'), range(view).attributes('max'), range(view).element.value]).toEqual([min, max, value])
    expect(view.get('[data-testid="quality-value"]').text()).toBe(value)
    expect(view.find('[data-testid="quality-reset"]').exists()).toBe(false)
    view.unmount()
  })

  // Written as WebP or AVIF, a photo or a PNG is compressed with that format's quality.
  it.each([
    ['photo.jpg', 'webp', '75', 'webpQuality'],
    ['shot.png', 'avif', '60', 'avifQuality'],
  ] as const)('of %s written as %s reads "质量" from 0 to 100 at %s and asks for %s', async (name, format, value, key) => {
    const { view, tasks } = await openDetail({ name, settings: { outputFormat: format } })
    await tasks[0].succeed(name.replace(/\.\w+$/, `.${format}`), 1000)
    expect(control(view).get('label').text()).toBe('质量')
    expect([range(view).attributes('min'), range(view).attributes('max'), range(view).element.value]).toEqual(['0', '100', value])
    await move(view, 40)
    await rest()
    expect(tasks[1].ops.compress).toMatchObject({ outputFormat: format, [key]: 40, jpgQuality: 70, pngQuality: 100 })
    view.unmount()
  })

  it('is not offered for an SVG', async () => {
    const { view, tasks } = await openDetail({ name: 'icon.svg' })
    await tasks[0].succeed('icon.svg', 1000)
    expect(control(view).exists()).toBe(false)
    view.unmount()
  })

  it('is disabled while the first compression runs', async () => {
    const { view } = await openDetail()
    expect(range(view).attributes('disabled')).toBeDefined()
    view.unmount()
  })

  it('asks for one compression with the last value once it has rested for 300 ms', async () => {
    const { view, tasks, item } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await move(view, 80)
    await vi.advanceTimersByTimeAsync(200)
    await move(view, 85)
    await move(view, 90)
    expect(view.get('[data-testid="quality-value"]').text()).toBe('90')
    await vi.advanceTimersByTimeAsync(299)
    expect(tasks).toHaveLength(1)
    expect(item.ownQuality).toBeNull()
    await rest()
    expect(tasks).toHaveLength(2)
    expect(tasks[1].ops.compress?.jpgQuality).toBe(90)
    expect(item.ownQuality).toBe(90)
    view.unmount()
  })

  it('keeps comparing while it works, then shows the new sizes and saving without refitting', async () => {
    const { view, tasks, ws } = await openDetail({ bytes: 2000 })
    await tasks[0].succeed('photo.jpg', 1000)
    expect(status(view)).toMatch(/^2\.0KB → 1\.0KB\s*-50\.0%$/)
    const area = view.get('[data-testid="compare-area"]')
    // Zoomed in by the user: a new result must not undo it.
    await area.trigger('wheel', { deltaY: -100, clientX: 450, clientY: 200 })
    const zoomed = view.get('.layer').attributes('style')
    const resultShown = () => view.get('.result img').attributes('src')
    const before = resultShown()

    await move(view, 40)
    await rest()
    expect(status(view)).toBe('处理中…')
    expect(view.find('[data-testid="compare-area"]').exists()).toBe(true)
    expect(view.find('[data-testid="working-overlay"]').exists()).toBe(false)

    await tasks[1].succeed('photo.jpg', 600)
    expect(status(view)).toMatch(/^2\.0KB → 600 B\s*-70\.0%$/)
    expect(resultShown()).not.toBe(before)
    expect(resultShown()).toBe(ws.images[0].resultUrl)
    expect(view.get('.layer').attributes('style')).toBe(zoomed)
    view.unmount()
  })

  it('drops the answer for a value that was replaced while it was computed', async () => {
    const { view, tasks, item } = await openDetail({ bytes: 2000 })
    await tasks[0].succeed('photo.jpg', 1000)
    await move(view, 50)
    await rest()
    await move(view, 30)
    await rest()
    // The first is still in the engines; the second waits for it.
    expect(tasks).toHaveLength(2)
    await tasks[1].succeed('photo.jpg', 900)
    expect(status(view)).toBe('处理中…')
    expect(item.newSize).toBe(1000)
    expect(tasks[2].ops.compress?.jpgQuality).toBe(30)
    await tasks[2].succeed('photo.jpg', 500)
    expect(status(view)).toMatch(/^2\.0KB → 500 B\s*-75\.0%$/)
    view.unmount()
  })

  it('"恢复" goes back to the settings\' quality at once', async () => {
    const { view, tasks, item } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await move(view, 95)
    await rest()
    await tasks[1].succeed('photo.jpg', 1500)
    await view.get('[data-testid="quality-reset"]').trigger('click')
    expect(item.ownQuality).toBeNull()
    expect(tasks[2].ops.compress?.jpgQuality).toBe(70)
    await tasks[2].succeed('photo.jpg', 1000)
    expect(range(view).element.value).toBe('70')
    expect(view.find('[data-testid="quality-reset"]').exists()).toBe(false)
    view.unmount()
  })

  it('a value chosen just before closing still counts', async () => {
    const { view, tasks, item } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await move(view, 60)
    view.unmount()
    await flushPromises()
    expect(item.ownQuality).toBe(60)
    expect(tasks[1].ops.compress?.jpgQuality).toBe(60)
  })

  it('shows the own quality when opened again, and a crop keeps it', async () => {
    const { view, tasks, item, ws } = await openDetail()
    await tasks[0].succeed('photo.jpg', 1000)
    await move(view, 82)
    await rest()
    await tasks[1].succeed('photo.jpg', 1100)
    expect(range(view).element.value).toBe('82')
    expect(view.find('[data-testid="quality-reset"]').exists()).toBe(true)
    void ws.applyGeometry(item, { resize: { width: 500 } })
    expect(tasks[2].ops.compress).toEqual({ enabled: false, jpgQuality: 82 })
    view.unmount()
  })
})

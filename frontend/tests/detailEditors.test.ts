import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { toasts } from '../src/stores/toast'
import { layoutSizes, openDetail, pointer } from './detailHarness'

// A 500 × 400 stage shows a 1000 × 800 source at half size from (0, 0).
const sizes: Record<string, [number, number]> = { 'compare-area': [900, 400], 'crop-stage': [500, 400] }

beforeEach(() => {
  toasts.splice(0)
  layoutSizes(sizes)
})
afterEach(() => {
  document.body.innerHTML = ''
  toasts.splice(0)
})

async function openCropEditor() {
  const opened = await openDetail()
  await opened.tasks[0].succeed('photo.jpg', 1000)
  await opened.view.get('[data-testid="toggle-crop"]').trigger('click')
  await nextTick()
  return opened
}

const stageOf = (view: VueWrapper) => view.get('[data-testid="crop-stage"]').element
const label = (view: VueWrapper) => view.get('.size-label').text()
const rectStyle = (view: VueWrapper) => {
  const s = (view.get('.crop-rect').element as HTMLElement).style
  return [s.left, s.top, s.width, s.height]
}

async function drag(from: Element, path: [number, number][]) {
  const [[x, y], ...rest] = path
  from.dispatchEvent(pointer('pointerdown', x, y))
  for (const [mx, my] of rest) window.dispatchEvent(pointer('pointermove', mx, my))
  const [ex, ey] = path[path.length - 1]
  window.dispatchEvent(pointer('pointerup', ex, ey))
  await nextTick()
}

describe('crop editor', () => {
  it('proposes the centred 80 percent and draws it on the fitted source', async () => {
    const { view } = await openCropEditor()
    expect(label(view)).toBe('800×640 px')
    expect(rectStyle(view)).toEqual(['50px', '40px', '400px', '320px'])
    const img = view.get('.crop-image').element as HTMLElement
    expect([img.style.left, img.style.top, img.style.width, img.style.height]).toEqual(['0px', '0px', '500px', '400px'])
    expect(view.findAll('.handle').map((h) => h.attributes('data-corner'))).toEqual(['nw', 'ne', 'sw', 'se'])
    view.unmount()
  })

  it('applies a preset as the largest centred rectangle and highlights it', async () => {
    const { view } = await openCropEditor()
    const buttons = view.findAll('[data-testid="crop-toolbar"] .small:not(.primary)')
    expect(buttons.map((b) => b.text())).toEqual(['自由', '1:1', '4:3', '16:9', '9:16'])
    expect(buttons.filter((b) => b.classes('on')).map((b) => b.text())).toEqual(['自由'])

    await buttons[3].trigger('click')
    expect(label(view)).toBe('1000×563 px')
    expect(buttons.filter((b) => b.classes('on')).map((b) => b.text())).toEqual(['16:9'])
    await buttons[4].trigger('click')
    expect(label(view)).toBe('450×800 px')
    expect(rectStyle(view)).toEqual(['137.5px', '0px', '225px', '400px'])

    // "自由" only changes the highlight.
    await buttons[0].trigger('click')
    expect(label(view)).toBe('450×800 px')
    expect(buttons.filter((b) => b.classes('on')).map((b) => b.text())).toEqual(['自由'])
    view.unmount()
  })

  it('shows the size label 26 px above the selection, or inside it where the stage clips', async () => {
    const { view } = await openCropEditor()
    const labelTop = () => (view.get('.size-label').element as HTMLElement).style.top
    // The proposed selection starts 40 px down the stage: room above. Offsets start inside
    // the 1.5 px border.
    expect(labelTop()).toBe('-27.5px')
    // "9:16" reaches the stage's top edge, where a label above would be cut off.
    await view.findAll('[data-testid="crop-toolbar"] .small')[4].trigger('click')
    expect(rectStyle(view)[1]).toBe('0px')
    expect(labelTop()).toBe('4.5px')
    view.unmount()
  })

  it('draws a new selection beside the old one, and the ratio goes back to free', async () => {
    const { view } = await openCropEditor()
    await view.findAll('[data-testid="crop-toolbar"] .small')[1].trigger('click')
    await drag(stageOf(view), [
      [10, 10],
      [100, 60],
      [210, 160],
    ])
    expect(label(view)).toBe('400×300 px')
    expect(rectStyle(view)).toEqual(['10px', '10px', '200px', '150px'])
    expect(view.get('[data-testid="crop-toolbar"] .on').text()).toBe('自由')
    view.unmount()
  })

  it('keeps drawing when the pointer leaves the dialog, clamped to the image', async () => {
    const { view } = await openCropEditor()
    // From (960, 760), beside the selection, to (-600, 200) far left of the window.
    await drag(stageOf(view), [
      [480, 380],
      [-300, 100],
    ])
    expect(rectStyle(view)).toEqual(['0px', '100px', '500px', '280px'])
    expect(label(view)).toBe('1000×560 px')
    view.unmount()
  })

  it('moves the selection and stops it at the right edge', async () => {
    const { view } = await openCropEditor()
    await drag(view.get('.crop-rect').element, [
      [100, 100],
      [400, 100],
    ])
    expect(rectStyle(view)).toEqual(['100px', '40px', '400px', '320px'])
    expect(label(view)).toBe('800×640 px')
    view.unmount()
  })

  it('flips the rectangle when a corner passes the opposite one', async () => {
    const { view } = await openCropEditor()
    await drag(view.get('[data-corner="nw"]').element, [
      [50, 40],
      [460, 370],
    ])
    // The fixed corner is (900, 720); the pointer is at (920, 740).
    expect(rectStyle(view)).toEqual(['450px', '360px', '10px', '10px'])
    expect(label(view)).toBe('20×20 px')
    view.unmount()
  })

  it('ignores other buttons and stops following after the release', async () => {
    const { view } = await openCropEditor()
    stageOf(view).dispatchEvent(pointer('pointerdown', 10, 10, { button: 2, buttons: 2 }))
    window.dispatchEvent(pointer('pointermove', 200, 200, { buttons: 2 }))
    await nextTick()
    expect(label(view)).toBe('800×640 px')

    await drag(stageOf(view), [
      [10, 10],
      [60, 60],
    ])
    window.dispatchEvent(pointer('pointermove', 300, 300))
    await nextTick()
    expect(label(view)).toBe('100×100 px')
    view.unmount()
  })

  it('keeps the selection when crop mode is left and entered again', async () => {
    const { view } = await openCropEditor()
    await drag(stageOf(view), [
      [10, 10],
      [60, 60],
    ])
    const toggle = view.get('[data-testid="toggle-crop"]')
    await toggle.trigger('click')
    await toggle.trigger('click')
    await nextTick()
    expect(label(view)).toBe('100×100 px')
    view.unmount()
  })

  it('applies by double-click, and the dialog follows the item to its new result', async () => {
    const { ws, view, tasks } = await openCropEditor()
    await drag(stageOf(view), [
      [10, 10],
      [210.25, 160.25],
    ])
    await view.get('[data-testid="crop-stage"]').trigger('dblclick')
    expect(tasks[1].ops).toEqual({
      crop: { enabled: true, region: { x: 20, y: 20, width: 401, height: 301 } },
      resize: { width: null, height: null },
      compress: { enabled: false, jpgQuality: 92 },
    })
    expect(view.find('[data-testid="crop-stage"]').exists()).toBe(false)
    expect(view.find('[data-testid="working-overlay"]').exists()).toBe(true)

    await tasks[1].succeed('photo_401x301.jpg', 1500, { width: 401, height: 301 })
    expect(view.get('.name').text()).toBe('photo_401x301.jpg')
    expect(view.get('[data-testid="detail-size"]').text()).toBe('401×301')
    expect(tasks[2].ops.compress).toEqual({
      enabled: true,
      jpgQuality: 70,
      pngQuality: 100,
      gifColors: 256,
      maxEdge: 0,
      keepMetadata: false,
      outputFormat: 'keep',
      webpQuality: 75,
      avifQuality: 60,
    })
    expect(tasks[2].file.name).toBe('photo_401x301.jpg')

    await tasks[2].succeed('photo_401x301.jpg', 600)
    expect(ws.images[0].status).toBe('done')
    expect(view.find('[data-testid="compare-area"]').exists()).toBe(true)
    expect(view.get('[data-testid="status-text"]').text()).toMatch(/^1\.5KB → 600 B\s*-60\.0%$/)
    view.unmount()
  })

  it('applies by the button with the values as they stand after a corner drag', async () => {
    const { view, tasks } = await openCropEditor()
    await drag(view.get('[data-corner="se"]').element, [
      [450, 360],
      [400.25, 300.75],
    ])
    await view.get('[data-testid="crop-toolbar"] .primary').trigger('click')
    expect(tasks[1].ops.crop).toEqual({ enabled: true, region: { x: 100, y: 80, width: 700.5, height: 521.5 } })
    view.unmount()
  })

  it('a double-click while the item works is refused and the editor stays', async () => {
    const { ws, view, tasks } = await openCropEditor()
    ws.images[0].status = 'working'
    await flushPromises()
    await view.get('[data-testid="crop-stage"]').trigger('dblclick')
    expect(toasts.map((t) => t.message)).toEqual(['图片处理中，请稍候再试'])
    expect(tasks).toHaveLength(1)
    expect(view.find('[data-testid="crop-stage"]').exists()).toBe(true)
    expect(view.get('[data-testid="toggle-crop"]').attributes('disabled')).toBeDefined()
    view.unmount()
  })

  it('a failed crop shows its message and the earlier result again', async () => {
    const { ws, view, tasks } = await openCropEditor()
    await view.get('[data-testid="crop-toolbar"] .primary').trigger('click')
    await tasks[1].fail('无效的裁剪区域')
    expect(ws.images[0].name).toBe('photo.jpg')
    expect(view.get('[data-testid="status-text"]').text()).toBe('无效的裁剪区域')
    expect(view.find('[data-testid="compare-area"]').exists()).toBe(true)
    view.unmount()
  })
})

describe('compare area', () => {
  async function openCompare() {
    const opened = await openDetail()
    await opened.tasks[0].succeed('photo.jpg', 1000)
    await nextTick()
    const area = opened.view.get('[data-testid="compare-area"]').element as HTMLElement
    const layers = () => opened.view.findAll('.layer').map((l) => (l.element as HTMLElement).style.transform)
    const divider = () => (opened.view.get('.divider').element as HTMLElement).style.transform
    return { ...opened, area, layers, divider }
  }

  it('fits the image when a result arrives, both layers together, divider in the middle', async () => {
    const { view, layers, divider } = await openCompare()
    expect(layers()).toEqual(['translate(200px, 0px) scale(0.5)', 'translate(200px, 0px) scale(0.5)'])
    expect(divider()).toBe('translateX(450px)')
    expect(view.get('.tag.source').text()).toBe('原图')
    expect(view.get('.tag.output').text()).toBe('压缩后')
    view.unmount()
  })

  it('the divider follows the pointer and stops at the image edges', async () => {
    const { view, area, divider } = await openCompare()
    const clip = () => (view.get('.layer.result').element as HTMLElement).style.clipPath
    expect(clip()).toBe('inset(0 0 0 50%)')
    // Left of the image the result shows everywhere, right of it the source.
    for (const [x, at, cut] of [
      [325, '325px', '25%'],
      [100, '200px', '0%'],
      [880, '700px', '100%'],
    ] as const) {
      area.dispatchEvent(pointer('pointermove', x, 50, { buttons: 0 }))
      await nextTick()
      expect(divider()).toBe(`translateX(${at})`)
      expect(clip()).toBe(`inset(0 0 0 ${cut})`)
    }
    view.unmount()
  })

  it('zooms around the pointer up to ten times the fit scale, and back to the fit', async () => {
    const { view, area, layers } = await openCompare()
    for (let i = 0; i < 20; i++) {
      area.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: 450, clientY: 200, deltaY: -100 }))
    }
    await nextTick()
    // The image point (500, 400) stays under the pointer at (450, 200).
    const [tx, ty, scale] = layers()[0].match(/-?[\d.]+/g)!.map(Number)
    expect(scale).toBe(5)
    expect(tx).toBeCloseTo(450 - 500 * 5, 9)
    expect(ty).toBeCloseTo(200 - 400 * 5, 9)

    const outward = new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: 0, clientY: 0, deltaY: 100 })
    area.dispatchEvent(outward)
    expect(outward.defaultPrevented).toBe(true)
    await view.get('.fit').trigger('click')
    expect(layers()[0]).toBe('translate(200px, 0px) scale(0.5)')
    view.unmount()
  })

  it('pans without bounds, the divider keeping its place meanwhile; a double-click fits', async () => {
    const { view, area, layers, divider } = await openCompare()
    area.dispatchEvent(pointer('pointerdown', 100, 100))
    window.dispatchEvent(pointer('pointermove', 150, 80))
    area.dispatchEvent(pointer('pointermove', -900, 1200))
    await nextTick()
    expect(layers()[0]).toBe('translate(-800px, 1100px) scale(0.5)')
    // Still at 50 percent of the moved image.
    expect(divider()).toBe('translateX(-550px)')
    window.dispatchEvent(pointer('pointerup', -900, 1200))

    // A wheel towards the user at the fit scale recentres.
    area.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: 5, clientY: 5, deltaY: 3 }))
    await nextTick()
    expect(layers()[0]).toBe('translate(200px, 0px) scale(0.5)')

    area.dispatchEvent(pointer('pointerdown', 0, 0))
    window.dispatchEvent(pointer('pointermove', 30, 30))
    window.dispatchEvent(pointer('pointerup', 30, 30))
    await view.get('[data-testid="compare-area"]').trigger('dblclick')
    expect(layers()[0]).toBe('translate(200px, 0px) scale(0.5)')
    view.unmount()
  })

  it('refits when the resize bar opens or closes, not otherwise', async () => {
    const { view, area, layers } = await openCompare()
    area.dispatchEvent(pointer('pointerdown', 0, 0))
    window.dispatchEvent(pointer('pointermove', 40, 40))
    window.dispatchEvent(pointer('pointerup', 40, 40))
    await nextTick()
    expect(layers()[0]).toBe('translate(240px, 40px) scale(0.5)')

    sizes['compare-area'] = [500, 300]
    try {
      await view.get('[data-testid="toggle-resize"]').trigger('click')
      await nextTick()
      expect(layers()[0]).toBe('translate(62.5px, 0px) scale(0.375)')
    } finally {
      sizes['compare-area'] = [900, 400]
    }
    view.unmount()
  })
})

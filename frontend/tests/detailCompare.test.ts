import { describe, expect, it } from 'vitest'
import {
  dividerPercent,
  dividerX,
  fitTransform,
  MAX_ZOOM,
  panTo,
  wheelStep,
  type ViewTransform,
} from '../src/views/detail/compareView'

describe('compare fit', () => {
  it.each([
    ['a wide area', [900, 400], [1000, 800], { scale: 0.5, tx: 200, ty: 0 }],
    ['a tall area', [500, 900], [1000, 800], { scale: 0.5, tx: 0, ty: 250 }],
    ['a small image is enlarged', [800, 600], [200, 100], { scale: 4, tx: 0, ty: 100 }],
  ])('fits %s', (_, [Aw, Ah], [W, H], expected) => {
    expect(fitTransform(Aw, Ah, W, H)).toEqual(expected)
  })

  it('does nothing while the image size is unknown', () => {
    expect(fitTransform(800, 600, 0, 100)).toBeNull()
    expect(fitTransform(800, 600, 100, 0)).toBeNull()
  })
})

describe('compare wheel zoom', () => {
  const W = 1000
  const H = 800
  const fit = fitTransform(900, 400, W, H)!

  it('the seventeenth step from the fit scale reaches ten times it', () => {
    let view: ViewTransform = fit
    const scales: number[] = []
    for (let i = 0; i < 17; i++) {
      const out = wheelStep(view, fit.scale, 300, 200, -100, W)
      if (out.fit) throw new Error('zooming in never refits')
      view = out.view
      scales.push(view.scale)
    }
    expect(scales[15]).toBeLessThan(MAX_ZOOM * fit.scale)
    expect(scales[15]).toBeCloseTo(fit.scale * 1.15 ** 16, 12)
    expect(scales[16]).toBe(MAX_ZOOM * fit.scale)
    // No further.
    const more = wheelStep(view, fit.scale, 300, 200, -100, W)
    expect(!more.fit && more.view.scale).toBe(MAX_ZOOM * fit.scale)
  })

  it('keeps the image point under the pointer in place', () => {
    const out = wheelStep(fit, fit.scale, 450, 100, -1, W)
    if (out.fit) throw new Error('expected a zoom')
    // Before: image point ((450 − 200) / 0.5, (100 − 0) / 0.5) = (500, 200).
    expect(out.view.scale).toBeCloseTo(0.575, 12)
    expect(out.view.tx + 500 * out.view.scale).toBeCloseTo(450, 9)
    expect(out.view.ty + 200 * out.view.scale).toBeCloseTo(100, 9)
    expect(out.comparePos).toBeCloseTo(50, 9)
  })

  it('towards the user at the fit scale refits', () => {
    const panned = { ...fit, tx: fit.tx + 120, ty: fit.ty - 40 }
    expect(wheelStep(panned, fit.scale, 10, 10, 3, W)).toEqual({ fit: true })
    // Within the slack counts as the fit scale.
    expect(wheelStep({ ...fit, scale: fit.scale + 0.0009 }, fit.scale, 10, 10, 3, W)).toEqual({ fit: true })
  })

  it('towards the user above the fit scale zooms out, not below the fit scale', () => {
    const zoomed = { scale: fit.scale * 1.1, tx: 0, ty: 0 }
    const out = wheelStep(zoomed, fit.scale, 100, 100, 5, W)
    expect(!out.fit && out.view.scale).toBe(fit.scale)
  })

  it('a zero vertical delta zooms out', () => {
    const zoomed = { scale: fit.scale * 4, tx: 0, ty: 0 }
    const out = wheelStep(zoomed, fit.scale, 0, 0, 0, W)
    expect(!out.fit && out.view.scale).toBeCloseTo((fit.scale * 4) / 1.15, 12)
  })

  it.each([
    ['left of the image', 100, 0],
    ['right of the image', 890, 100],
  ])('puts the divider under the pointer, kept in range: %s', (_, mx, pos) => {
    const out = wheelStep(fit, fit.scale, mx, 200, -1, W)
    expect(!out.fit && out.comparePos).toBe(pos)
  })
})

describe('compare divider and panning', () => {
  const view = { scale: 0.5, tx: 200, ty: 0 }

  it.each([
    ['the left edge shows the result everywhere', 200, 0],
    ['the right edge shows the source everywhere', 700, 100],
    ['the middle', 450, 50],
    ['left of the image', 10, 0],
    ['right of the image', 899, 100],
  ])('follows the pointer: %s', (_, x, pos) => {
    expect(dividerPercent(x, view, 1000)).toBe(pos)
  })

  it('places the divider on the image', () => {
    expect(dividerX(50, view, 1000)).toBe(450)
    expect(dividerX(0, view, 1000)).toBe(200)
  })

  it('pans by the pointer travel, without bounds', () => {
    const start = { px: 100, py: 100, tx: 200, ty: 0 }
    expect(panTo(start, 130, 80)).toEqual({ tx: 230, ty: -20 })
    expect(panTo(start, -5000, 9000)).toEqual({ tx: -4900, ty: 8900 })
  })
})

import { describe, expect, it } from 'vitest'
import type { CropRegion } from '../src/bridge/types'
import { beginDrag, clampToImage, containsPoint, dragTo, type Drag } from '../src/views/detail/cropDrag'
import {
  cropRequest,
  initialSelection,
  isValidSelection,
  presetSelection,
  RATIO_PRESETS,
} from '../src/views/detail/cropPresets'
import { keptCropBox } from '../src/views/detail/engineBoxes'
import { fitImageBox, sizeLabelOffset, sourceToStage, stageToSource } from '../src/views/detail/stageMap'

const preset = (label: string) => RATIO_PRESETS.find((p) => p.label === label)!

describe('crop stage mapping', () => {
  it.each([
    // stage, image, expected box
    ['wide stage, height limits', [1000, 500], [1000, 800], { left: 187.5, top: 0, s: 0.625 }],
    ['tall stage, width limits', [400, 900], [1000, 800], { left: 0, top: 290, s: 0.4 }],
    ['small image is enlarged', [600, 600], [100, 50], { left: 0, top: 150, s: 6 }],
  ])('fits and centres the source: %s', (_, [Sw, Sh], [W, H], box) => {
    expect(fitImageBox(Sw, Sh, W, H)).toEqual(box)
  })

  it.each([
    [0, 800, 500, 500],
    [1000, 0, 500, 500],
    [1000, 800, 0, 500],
  ])('has no box while a size is unknown (%i × %i on a %i × %i stage)', (W, H, Sw, Sh) => {
    expect(fitImageBox(Sw, Sh, W, H)).toBeNull()
  })

  it('maps stage points to source pixels and back', () => {
    const box = fitImageBox(1000, 500, 1000, 800)!
    expect(stageToSource({ x: 187.5, y: 0 }, box)).toEqual({ x: 0, y: 0 })
    expect(stageToSource({ x: 812.5, y: 500 }, box)).toEqual({ x: 1000, y: 800 })
    expect(stageToSource({ x: 500, y: 250 }, box)).toEqual({ x: 500, y: 400 })
    // Outside the image box the mapping goes on past the edges.
    expect(stageToSource({ x: 0, y: 0 }, box)).toEqual({ x: -300, y: 0 })
    expect(sourceToStage({ x: 100, y: 80 }, box)).toEqual({ x: 250, y: 50 })
  })
})

describe('crop size label', () => {
  it.each([
    // top of the selection on the stage, label top relative to it
    [100, -26],
    [26, -26], // exactly room for the label and its gap
    [25.5, 6],
    [0, 6],
  ])('a selection at %d px down the stage has its label at %d px', (top, offset) => {
    expect(sizeLabelOffset(top)).toBe(offset)
  })
})

describe('crop drags', () => {
  const sel: CropRegion = { x: 100, y: 80, width: 800, height: 640 }

  it.each<[string, Parameters<typeof beginDrag>[0], { x: number; y: number }, Drag['mode']]>([
    ['a corner handle', { corner: 'ne' }, { x: 900, y: 80 }, 'ne'],
    ['the rectangle', 'rect', { x: 500, y: 400 }, 'move'],
    ['the bare stage inside the selection', 'stage', { x: 500, y: 400 }, 'move'],
    ['the bare stage on the selection edge', 'stage', { x: 900, y: 720 }, 'move'],
    ['the bare stage just outside', 'stage', { x: 900.5, y: 400 }, 'draw'],
  ])('a press on %s starts the right mode', (_, target, p, mode) => {
    expect(beginDrag(target, sel, p).drag.mode).toBe(mode)
  })

  it('a press beside the selection starts a new 0 × 0 selection at the point', () => {
    const { drag, selection } = beginDrag('stage', sel, { x: 20.4, y: 10.6 })
    expect(drag).toEqual({ mode: 'draw', start: { x: 20.4, y: 10.6 } })
    expect(selection).toEqual({ x: 20.4, y: 10.6, width: 0, height: 0 })
    expect(isValidSelection(selection)).toBe(false)
  })

  it('without a selection every press draws', () => {
    expect(beginDrag('stage', null, { x: 5, y: 5 }).drag.mode).toBe('draw')
  })

  it('draws from the press point in any direction, rounding each value', () => {
    const { drag } = beginDrag('stage', null, { x: 300.4, y: 200.6 })
    expect(dragTo(drag, { x: 500.2, y: 350.1 })).toEqual({ x: 300, y: 201, width: 200, height: 150 })
    // Up and to the left of the start: the point becomes the top-left corner.
    expect(dragTo(drag, { x: 100.5, y: 50.5 })).toEqual({ x: 101, y: 51, width: 200, height: 150 })
  })

  it('moves keeping the offset of the press point and the size', () => {
    const { drag } = beginDrag('rect', sel, { x: 150, y: 100 })
    expect(dragTo(drag, { x: 250.5, y: 90.2 })).toEqual({ x: 201, y: 70, width: 800, height: 640 })
  })

  it.each<[Drag['mode'], { x: number; y: number }, CropRegion]>([
    // The opposite corner stays fixed; values are not rounded.
    ['se', { x: 950.5, y: 700.25 }, { x: 100, y: 80, width: 850.5, height: 620.25 }],
    ['nw', { x: 150.5, y: 100 }, { x: 150.5, y: 100, width: 749.5, height: 620 }],
    ['ne', { x: 700, y: 40 }, { x: 100, y: 40, width: 600, height: 680 }],
    ['sw', { x: 0, y: 800 }, { x: 0, y: 80, width: 900, height: 720 }],
    // Past the fixed corner the rectangle flips.
    ['se', { x: 50, y: 30 }, { x: 50, y: 30, width: 50, height: 50 }],
    ['nw', { x: 950, y: 750 }, { x: 900, y: 720, width: 50, height: 30 }],
    ['ne', { x: 60, y: 760 }, { x: 60, y: 720, width: 40, height: 40 }],
    ['sw', { x: 910, y: 70 }, { x: 900, y: 70, width: 10, height: 10 }],
  ])('a %s corner drag to %o', (corner, q, expected) => {
    const { drag } = beginDrag({ corner: corner as 'nw' }, sel, { x: 0, y: 0 })
    expect(dragTo(drag, q)).toEqual(expected)
  })

  it.each<[string, CropRegion, CropRegion]>([
    ['inside stays', { x: 10, y: 20, width: 300, height: 200 }, { x: 10, y: 20, width: 300, height: 200 }],
    ['beyond the right edge stops at it', { x: 350, y: 20, width: 800, height: 200 }, { x: 200, y: 20, width: 800, height: 200 }],
    ['above and left moves to the edge', { x: -40, y: -5, width: 100, height: 50 }, { x: 0, y: 0, width: 100, height: 50 }],
    ['larger than the image shrinks to it', { x: -10, y: 5, width: 1200, height: 900 }, { x: 0, y: 0, width: 1000, height: 800 }],
    ['zero size becomes 1 × 1', { x: 999.6, y: 800, width: 0, height: 0 }, { x: 999, y: 799, width: 1, height: 1 }],
    ['fractions kept inside', { x: 899.5, y: 0.25, width: 100.5, height: 10.5 }, { x: 899.5, y: 0.25, width: 100.5, height: 10.5 }],
  ])('clamps to a 1000 × 800 image: %s', (_, r, expected) => {
    expect(clampToImage(r, 1000, 800)).toEqual(expected)
  })

  it('counts the edges as inside the selection', () => {
    expect(containsPoint(sel, { x: 100, y: 80 })).toBe(true)
    expect(containsPoint(sel, { x: 900, y: 720 })).toBe(true)
    expect(containsPoint(sel, { x: 99.9, y: 400 })).toBe(false)
    expect(containsPoint(sel, { x: 500, y: 720.1 })).toBe(false)
  })
})

describe('crop presets and validity', () => {
  it.each<[string, CropRegion | null]>([
    ['自由', null],
    ['1:1', { x: 100, y: 0, width: 800, height: 800 }],
    ['4:3', { x: 0, y: 25, width: 1000, height: 750 }],
    ['16:9', { x: 0, y: 119, width: 1000, height: 563 }],
    ['9:16', { x: 275, y: 0, width: 450, height: 800 }],
  ])('%s on 1000 × 800 gives the largest centred rectangle', (label, expected) => {
    expect(presetSelection(preset(label), 1000, 800)).toEqual(expected)
  })

  it('lists the presets in order', () => {
    expect(RATIO_PRESETS.map((p) => [p.label, p.ratioW, p.ratioH])).toEqual([
      ['自由', 0, 0],
      ['1:1', 1, 1],
      ['4:3', 4, 3],
      ['16:9', 16, 9],
      ['9:16', 9, 16],
    ])
  })

  it('changes nothing while the width is unknown', () => {
    expect(presetSelection(preset('16:9'), 0, 800)).toBeNull()
  })

  it('proposes the centred 80 percent', () => {
    expect(initialSelection(1000, 800)).toEqual({ x: 100, y: 80, width: 800, height: 640 })
    expect(initialSelection(333, 125)).toEqual({ x: 33, y: 13, width: 266, height: 100 })
  })

  it.each<[string, CropRegion | null, boolean]>([
    ['none', null, false],
    ['0 × 0', { x: 5, y: 5, width: 0, height: 0 }, false],
    ['1 px wide', { x: 5, y: 5, width: 1, height: 50 }, false],
    ['1 px high', { x: 5, y: 5, width: 50, height: 1 }, false],
    ['just over 1', { x: 5, y: 5, width: 1.5, height: 1.5 }, true],
    ['2 × 2', { x: 5, y: 5, width: 2, height: 2 }, true],
  ])('a selection %s is valid: %s', (_, r, valid) => {
    expect(isValidSelection(r)).toBe(valid)
  })
})

describe('crop as the engine keeps it', () => {
  it('a drawn and clamped selection is kept exactly', () => {
    const { drag } = beginDrag('stage', null, { x: 120.3, y: 40.6 })
    const sel = clampToImage(dragTo(drag, { x: 700, y: 400.2 }), 1000, 800)
    const req = cropRequest(sel)
    expect(req).toEqual({ crop: { enabled: true, region: { x: 120, y: 41, width: 580, height: 360 } } })
    expect(keptCropBox(1000, 800, req.crop.region)).toEqual({ x: 120, y: 41, width: 580, height: 360 })
  })

  it('drawing past the right edge clamps the size first, then the position', () => {
    const { drag } = beginDrag('stage', null, { x: 120.3, y: 40.6 })
    const sel = clampToImage(dragTo(drag, { x: 1300, y: 400.2 }), 1000, 800)
    expect(sel).toEqual({ x: 0, y: 41, width: 1000, height: 360 })
    expect(keptCropBox(1000, 800, cropRequest(sel).crop.region)).toEqual({ x: 0, y: 41, width: 1000, height: 360 })
  })

  it('a corner drag passes fractions, which the engine rounds halves up', () => {
    const sel: CropRegion = { x: 100, y: 80, width: 800, height: 640 }
    const { drag } = beginDrag({ corner: 'nw' }, sel, { x: 0, y: 0 })
    const moved = clampToImage(dragTo(drag, { x: 200.5, y: 99.5 }), 1000, 800)
    const req = cropRequest(moved)
    expect(req.crop.region).toEqual({ x: 200.5, y: 99.5, width: 699.5, height: 620.5 })
    expect(keptCropBox(1000, 800, req.crop.region)).toEqual({ x: 201, y: 100, width: 700, height: 621 })
  })

  it('trims where the rounded values pass the edge', () => {
    expect(keptCropBox(1000, 800, { x: 899.5, y: 0, width: 100.5, height: 10 })).toEqual({
      x: 900,
      y: 0,
      width: 100,
      height: 10,
    })
  })

  it.each([
    ['starting left of and above the image', { x: 0.5, y: -3, width: 200, height: 100 }, [150, 80], { x: 1, y: 0, width: 149, height: 80 }],
    ['starting right of the image', { x: 500, y: 0, width: 50, height: 50 }, [400, 300], { x: 399, y: 0, width: 1, height: 50 }],
    ['with negative halves', { x: -2.5, y: 2.5, width: 10, height: 10 }, [100, 100], { x: 0, y: 3, width: 10, height: 10 }],
  ])('moves a region %s inside', (_, region, [W, H], expected) => {
    expect(keptCropBox(W, H, region)).toEqual(expected)
  })

  it.each([
    ['a 0 × 0 region', { x: 5, y: 5, width: 0, height: 0 }],
    ['a width that rounds to 0', { x: 5, y: 5, width: 0.49, height: 10 }],
    ['a non-finite value', { x: NaN, y: 5, width: 10, height: 10 }],
  ])('is refused for %s', (_, region) => {
    expect(keptCropBox(1000, 800, region)).toBeNull()
  })
})

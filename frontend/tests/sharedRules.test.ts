// Rules the engine applies too, tested against the tables its own tests read: the size the
// dialog shows is the size the engine writes, and the queue's limits are the command line's.
import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { FORMAT_LIMITS, formatClassOf } from '../src/lib/imageName'
import { keepsSource } from '../src/lib/keepSource'
import { keptCropBox, resizeTarget } from '../src/views/detail/engineBoxes'
import type { CropRegion, Size } from '../src/bridge/types'

const folder = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/shared_rules')
const table = <T>(name: string): T => JSON.parse(readFileSync(resolve(folder, name), 'utf8'))

interface Boxes {
  crop: { case: string; source: [number, number]; region: CropRegion; kept: CropRegion | null }[]
  resize: { case: string; source: [number, number]; width: number | null; height: number | null; target: Size | null }[]
}
const boxes = table<Boxes>('crop_resize_boxes.json')

describe('shared rules', () => {
  it.each(boxes.crop.map((c) => [c.case, c]))('crop box: %s', (_, c) => {
    expect(keptCropBox(c.source[0], c.source[1], c.region)).toEqual(c.kept)
  })

  it.each(boxes.resize.map((c) => [c.case, c]))('resize target: %s', (_, c) => {
    expect(resizeTarget(c.source[0], c.source[1], { width: c.width, height: c.height })).toEqual(c.target)
  })

  const limits = table<{ name: string; class: string; limit: number }[]>('format_limits.json')
  it.each(limits.map((c) => [c.name, c]))('format class and limit of %s', (_, c) => {
    const cls = formatClassOf(c.name)
    expect([cls, FORMAT_LIMITS[cls]]).toEqual([c.class, c.limit])
  })

  const keep = table<{ case: string; source: number; result: number; minSaving?: number; scaled?: boolean; keep: boolean }[]>(
    'keep_source.json',
  )
  it.each(keep.map((c) => [c.case, c]))('keep the source: %s', (_, c) => {
    // Cases without a minimum take the default; cases that do not say were not scaled.
    const kept =
      c.minSaving === undefined && c.scaled === undefined
        ? keepsSource(c.source, c.result)
        : keepsSource(c.source, c.result, c.minSaving ?? 0, c.scaled ?? false)
    expect(kept).toBe(c.keep)
  })
})

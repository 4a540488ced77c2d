import { describe, expect, it } from 'vitest'
import { resizeTarget } from '../src/views/detail/engineBoxes'
import { entryValue, resizeEntriesValid, resizeRequest } from '../src/views/detail/resizeFields'

describe('resize entries', () => {
  it.each([
    ['', '', false],
    ['0', '0', false],
    ['-5', '', false],
    ['abc', '', false],
    ['800', '', true],
    ['', '600', true],
    ['0', '0.5', true],
    [' 12 ', '', true],
  ])('width %j and height %j are valid: %s', (w, h, valid) => {
    expect(resizeEntriesValid(w, h)).toBe(valid)
  })

  it.each<[string, number | null]>([
    ['', null],
    ['   ', null],
    ['0', null],
    ['abc', null],
    ['800', 800],
    ['99.2', 99.2],
    ['-40', -40],
  ])('reads %j as %s', (text, value) => {
    expect(entryValue(text)).toBe(value)
  })

  it('builds the request from both entries', () => {
    expect(resizeRequest('800', '')).toEqual({ resize: { width: 800, height: null } })
    expect(resizeRequest('', '600')).toEqual({ resize: { width: null, height: 600 } })
    expect(resizeRequest('640', '480')).toEqual({ resize: { width: 640, height: 480 } })
    expect(resizeRequest('800', '-3')).toEqual({ resize: { width: 800, height: -3 } })
  })
})

describe('resize as the engine computes it', () => {
  it.each<[string, [number, number], [string, string], { width: number; height: number } | null]>([
    ['width only keeps the ratio', [1000, 750], ['800', ''], { width: 800, height: 600 }],
    ['half a pixel rounds up', [1000, 333], ['500', ''], { width: 500, height: 167 }],
    ['height only keeps the ratio', [300, 200], ['', '100'], { width: 150, height: 100 }],
    ['both give exactly that size', [1234, 567], ['640', '480'], { width: 640, height: 480 }],
    ['enlarging is allowed', [1000, 500], ['2000', ''], { width: 2000, height: 1000 }],
    ['a fraction rounds up', [1000, 1000], ['99.2', ''], { width: 100, height: 100 }],
    ['a negative counts as absent', [300, 200], ['-5', '100'], { width: 150, height: 100 }],
    ['nothing to do', [300, 200], ['', '0'], null],
    ['multiplication before division', [3, 7], ['', '49'], { width: 21, height: 49 }],
  ])('%s', (_, [W, H], [w, h], expected) => {
    expect(resizeTarget(W, H, resizeRequest(w, h).resize)).toEqual(expected)
  })

  it('keeps the aspect ratio of every width on an odd source the engine way', () => {
    const [W, H] = [1920, 1081]
    for (let w = 1; w <= 3000; w += 7) {
      const target = resizeTarget(W, H, { width: w, height: null })!
      expect(target).toEqual({ width: w, height: Math.ceil((w * H) / W) })
    }
  })

  it('has no answer while the source size is unknown', () => {
    expect(resizeTarget(0, 0, { width: 800, height: null })).toBeNull()
  })
})

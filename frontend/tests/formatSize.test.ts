import { describe, expect, it } from 'vitest'
import { changeText, fmt, roundHalfUp, savingsText } from '../src/lib/formatSize'

describe('fmt', () => {
  it.each([
    [0, '0 B'],
    [999, '999 B'],
    [1000, '1.0KB'],
    [1049, '1.0KB'],
    [1050, '1.1KB'],
    [1150, '1.2KB'],
    [1250, '1.3KB'],
    [1500, '1.5KB'],
    [999_949, '999.9KB'],
    [999_950, '1000.0KB'],
    [999_999, '1000.0KB'],
    [1_000_000, '1.0MB'],
    [23_000_000, '23.0MB'],
    [1_000_000_000, '1.0GB'],
    [1_234_567_890_123, '1.2TB'],
  ])('%d bytes read %s', (n, text) => {
    expect(fmt(n)).toBe(text)
  })
})

describe('half-up rounding', () => {
  it.each([
    [5, 2, 3],
    [15, 10, 2],
    [14, 10, 1],
    [-5, 2, -2],
    [-6, 4, -1],
    [0, 7, 0],
  ])('round(%d / %d) is %d', (num, den, expected) => {
    expect(roundHalfUp(num, den)).toBe(expected)
  })
})

describe('savings text', () => {
  it.each([
    [200_000, 400_000, '节省 50.0%'],
    [573, 1000, '节省 42.7%'],
    // 100 × (1 − 1999/2000) = 0.05: half way, rounds up.
    [1999, 2000, '节省 0.1%'],
    [1000, 1000, '节省 0.0%'],
    [0, 0, ''],
  ])('results of %d bytes from %d give "%s"', (result, source, text) => {
    expect(savingsText(result, source)).toBe(text)
  })
})

describe('change text', () => {
  it.each([
    [368, 1000, '-63.2%'],
    [99, 100, '-1.0%'],
    [1000, 1000, '+0.0%'],
    [1125, 1000, '+12.5%'],
    // 0.05 percent is half way and rounds up either side.
    [19990, 20000, '-0.1%'],
    [20010, 20000, '+0.1%'],
  ])('%d bytes from %d read %s', (result, source, text) => {
    expect(changeText(source, result)).toBe(text)
  })

  it('reads growth with the prefix it is given', () => {
    expect(changeText(1000, 1125, '增大 ')).toBe('增大 12.5%')
    expect(changeText(1000, 368, '增大 ')).toBe('-63.2%')
  })
})

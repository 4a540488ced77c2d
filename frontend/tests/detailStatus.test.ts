import { describe, expect, it } from 'vitest'
import { COMPARE_TIP, CROP_TIP, statusLine, type StatusInput } from '../src/views/detail/statusLine'

describe('change pill', () => {
  it.each<[string, number, number, boolean, string]>([
    ['kept source', 5000, 5000, true, '0%'],
    ['kept source wins over sizes', 0, 0, true, '0%'],
    ['unknown source size', 0, 100, false, ''],
    ['no result size', 100, 0, false, ''],
    ['one percent smaller', 1000, 990, false, '-1.0%'],
    ['a half tenth rounds up', 1000, 573.5 * 2 - 573.5, false, '-42.7%'],
    ['exactly half way', 2000, 1999, false, '-0.1%'],
    ['equal size', 1000, 1000, false, '增大 0.0%'],
    ['larger', 1000, 1125, false, '增大 12.5%'],
    ['much smaller', 3_000_000, 123_456, false, '-95.9%'],
  ])('%s', (_, from, to, kept, text) => {
    const input = { status: 'done', resultUrl: 'blob:r', error: '', sourceSize: from, newSize: to, keptOriginal: kept }
    expect(statusLine(input, false, String)).toMatchObject({ kind: 'done', change: text })
  })
})

describe('status line', () => {
  const fmt = (n: number) => `${n}B`
  const base: StatusInput = {
    status: 'done',
    resultUrl: 'blob:r',
    error: '',
    sourceSize: 2000,
    newSize: 1000,
    keptOriginal: false,
  }

  it.each<[string, Partial<StatusInput>, boolean, ReturnType<typeof statusLine>]>([
    ['done with a result', {}, false, { kind: 'done', from: '2000B', to: '1000B', change: '-50.0%' }],
    ['done with a result in crop mode', {}, true, { kind: 'done', from: '2000B', to: '1000B', change: '-50.0%' }],
    ['done without a result', { resultUrl: '' }, false, { kind: 'tip', text: COMPARE_TIP }],
    ['working', { status: 'working' }, true, { kind: 'working', text: '处理中…' }],
    ['error', { status: 'error', error: '无效的裁剪区域' }, true, { kind: 'error', text: '无效的裁剪区域' }],
    ['pending in crop mode', { status: 'pending', resultUrl: '' }, true, { kind: 'tip', text: CROP_TIP }],
    ['pending', { status: 'pending', resultUrl: '' }, false, { kind: 'tip', text: COMPARE_TIP }],
  ])('%s', (_, patch, crop, expected) => {
    expect(statusLine({ ...base, ...patch }, crop, fmt)).toEqual(expected)
  })
})

// Which status text the action bar shows: the first case that applies.
import { changeText } from '../../lib/formatSize'

export const WORKING_TEXT = '处理中…'
export const CROP_TIP = '拖拽画选区 · 拖动选框调整位置 · 拖角改变大小 · 双击应用'
export const COMPARE_TIP = '按住拖动平移 · 滚轮缩放 · 双击适配'

export interface StatusInput {
  status: string
  resultUrl: string
  error: string
  sourceSize: number
  newSize: number
  keptOriginal: boolean
}

export type StatusLine =
  | { kind: 'done'; from: string; to: string; change: string }
  | { kind: 'working'; text: string }
  | { kind: 'error'; text: string }
  | { kind: 'tip'; text: string }

/** "0%" for a kept source, "" with nothing to compare, else the change with "增大 " for growth. */
function changePill(item: StatusInput): string {
  if (item.keptOriginal) return '0%'
  if (item.sourceSize === 0 || item.newSize === 0) return ''
  return changeText(item.sourceSize, item.newSize, '增大 ')
}

export function statusLine(item: StatusInput, cropMode: boolean, fmt: (bytes: number) => string): StatusLine {
  if (item.status === 'done' && item.resultUrl) {
    return {
      kind: 'done',
      from: fmt(item.sourceSize),
      to: fmt(item.newSize),
      change: changePill(item),
    }
  }
  if (item.status === 'working') return { kind: 'working', text: WORKING_TEXT }
  if (item.status === 'error') return { kind: 'error', text: item.error }
  return { kind: 'tip', text: cropMode ? CROP_TIP : COMPARE_TIP }
}

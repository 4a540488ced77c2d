// Which status text the action bar shows: the first case that applies.
import { t } from '../../i18n'
import zh from '../../i18n/zh'
import { changeText } from '../../lib/formatSize'

// The tips in the program's own language, for those who compare with them.
export const CROP_TIP = zh.detail.cropTip
export const COMPARE_TIP = zh.detail.compareTip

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

/** "0%" for a kept source, "" with nothing to compare, else the change, growth marked in words. */
function changePill(item: StatusInput): string {
  if (item.keptOriginal) return '0%'
  if (item.sourceSize === 0 || item.newSize === 0) return ''
  return changeText(item.sourceSize, item.newSize, t('detail.grown'))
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
  if (item.status === 'working') return { kind: 'working', text: t('detail.working') }
  if (item.status === 'error') return { kind: 'error', text: item.error }
  return { kind: 'tip', text: t(cropMode ? 'detail.cropTip' : 'detail.compareTip') }
}

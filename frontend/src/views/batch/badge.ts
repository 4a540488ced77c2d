// The status badge of a row: its text and colour.
import { t } from '../../i18n'
import { changeText } from '../../lib/formatSize'
import type { ImageItem } from '../../stores/workspace/items'

export type BadgeTone = 'muted' | 'blue' | 'green' | 'red'

export function badgeOf(item: Pick<ImageItem, 'status' | 'keptOriginal' | 'newSize' | 'file'>): {
  text: string
  tone: BadgeTone
} {
  switch (item.status) {
    case 'pending':
      return { text: t('row.pending'), tone: 'muted' }
    case 'working':
      return { text: t('row.working'), tone: 'blue' }
    case 'error':
      return { text: t('row.failed'), tone: 'red' }
    default:
      if (item.keptOriginal) return { text: '0%', tone: 'green' }
      return {
        text: changeText(item.file.size, item.newSize),
        tone: item.newSize > item.file.size ? 'red' : 'green',
      }
  }
}

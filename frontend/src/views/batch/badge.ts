// The status badge of a row: its text and colour.
import { changeText } from '../../lib/formatSize'
import type { ImageItem } from '../../stores/workspace/items'

export type BadgeTone = 'muted' | 'blue' | 'green' | 'red'

export function badgeOf(item: Pick<ImageItem, 'status' | 'keptOriginal' | 'newSize' | 'file'>): {
  text: string
  tone: BadgeTone
} {
  switch (item.status) {
    case 'pending':
      return { text: '待处理', tone: 'muted' }
    case 'working':
      return { text: '处理中', tone: 'blue' }
    case 'error':
      return { text: '失败', tone: 'red' }
    default:
      if (item.keptOriginal) return { text: '0%', tone: 'green' }
      return {
        text: changeText(item.file.size, item.newSize),
        tone: item.newSize > item.file.size ? 'red' : 'green',
      }
  }
}

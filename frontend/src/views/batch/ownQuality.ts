// The mark of a row whose image has its own quality, set in the detail view.
import { formatClassOf } from '../../lib/imageName'
import { OWN_QUALITY_KEY } from '../../stores/workspace/compressSettings'

/** The mark's text and tooltip, or null when the image follows the settings. */
export function ownQualityMark(item: { name: string; ownQuality: number | null }): { text: string; title: string } | null {
  const key = OWN_QUALITY_KEY[formatClassOf(item.name)]
  if (item.ownQuality === null || key === null) return null
  return key === 'gifColors'
    ? { text: `颜色 ${item.ownQuality}`, title: '此图片单独设置了颜色数' }
    : { text: `质量 ${item.ownQuality}`, title: '此图片单独设置了压缩质量' }
}

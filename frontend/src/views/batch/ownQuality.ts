// The mark of a row whose image has its own quality, set in the detail view.
import { t } from '../../i18n'
import { formatClassOf } from '../../lib/imageName'
import { ownQualityKey, type CompressSettings } from '../../stores/workspace/compressSettings'

/** The mark's text and tooltip, or null when the image follows the settings. */
export function ownQualityMark(item: {
  name: string
  ownQuality: number | null
  settings: CompressSettings
}): { text: string; title: string } | null {
  const key = ownQualityKey(formatClassOf(item.name), item.settings)
  if (item.ownQuality === null || key === null) return null
  return key === 'gifColors'
    ? { text: t('row.ownColours', { n: item.ownQuality }), title: t('row.ownColoursTitle') }
    : { text: t('row.ownQuality', { n: item.ownQuality }), title: t('row.ownQualityTitle') }
}

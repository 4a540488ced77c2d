// A result as PNG bytes for the clipboard: drawn unscaled on a transparent surface.
import { t } from '../i18n'
import { decodeImage } from './decodeImage'

export async function encodePng(file: Blob): Promise<Blob> {
  const decoded = await decodeImage(file)
  try {
    const canvas = document.createElement('canvas')
    canvas.width = Math.max(1, decoded.width)
    canvas.height = Math.max(1, decoded.height)
    const ctx = canvas.getContext('2d')
    if (!ctx) throw new Error(t('errors.pngEncodeFailed'))
    ctx.drawImage(decoded.image, 0, 0)
    const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'))
    if (!png || png.size === 0) throw new Error(t('errors.pngEncodeFailed'))
    return png
  } finally {
    decoded.release()
  }
}

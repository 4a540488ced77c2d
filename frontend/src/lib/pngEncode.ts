// A result as PNG bytes for the clipboard: drawn unscaled on a transparent surface.
import { decodeImage } from './decodeImage'

export const PNG_ENCODE_FAILED = 'PNG 编码失败'

export async function encodePng(file: Blob): Promise<Blob> {
  const decoded = await decodeImage(file)
  try {
    const canvas = document.createElement('canvas')
    canvas.width = Math.max(1, decoded.width)
    canvas.height = Math.max(1, decoded.height)
    const ctx = canvas.getContext('2d')
    if (!ctx) throw new Error(PNG_ENCODE_FAILED)
    ctx.drawImage(decoded.image, 0, 0)
    const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'))
    if (!png || png.size === 0) throw new Error(PNG_ENCODE_FAILED)
    return png
  } finally {
    decoded.release()
  }
}

// The pixel size of an image file, as the browser reads it; 0 × 0 when it cannot.
import type { Size } from '../bridge/types'
import { decodeImage } from './decodeImage'

export async function probeImageSize(file: Blob): Promise<Size> {
  try {
    const decoded = await decodeImage(file)
    decoded.release()
    return { width: decoded.width, height: decoded.height }
  } catch {
    return { width: 0, height: 0 }
  }
}

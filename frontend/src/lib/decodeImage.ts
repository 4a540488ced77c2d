// Loading bytes into an image element: the browser's decoders for JPEG, PNG, GIF
// (drawn as its first frame) and SVG (at its natural size).
import { t } from '../i18n'
import { displayable } from './previews'

export interface DecodedImage {
  image: HTMLImageElement
  width: number
  height: number
  /** Releases the temporary handle the image was loaded from. */
  release(): void
}

export function decodeImage(file: Blob): Promise<DecodedImage> {
  const url = URL.createObjectURL(displayable(file))
  const release = () => URL.revokeObjectURL(url)
  return new Promise<DecodedImage>((resolve, reject) => {
    const image = new Image()
    image.onload = () =>
      resolve({ image, width: image.naturalWidth, height: image.naturalHeight, release })
    image.onerror = () => {
      release()
      reject(new Error(t('errors.decodeFailed')))
    }
    image.src = url
  })
}

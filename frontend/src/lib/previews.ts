// Preview handles: object URLs over in-memory bytes, released explicitly.
import { isSvgName } from './imageName'

export interface PreviewHandles {
  create(file: Blob): string
  release(url: string): void
}

/**
 * WebKit renders an SVG from a blob URL only when the blob says it is SVG, and the
 * host or the clipboard may hand over such a file typed otherwise.
 */
export function displayable(file: Blob): Blob {
  const name = file instanceof File ? file.name : ''
  if (isSvgName(name) && file.type !== 'image/svg+xml') {
    return new Blob([file], { type: 'image/svg+xml' })
  }
  return file
}

export const objectUrls: PreviewHandles = {
  create: (file) => URL.createObjectURL(displayable(file)),
  release: (url) => URL.revokeObjectURL(url),
}

/** Releases each distinct handle once; "" is no handle. */
export function releaseDistinct(previews: PreviewHandles, urls: readonly string[]): void {
  for (const url of new Set(urls)) if (url) previews.release(url)
}

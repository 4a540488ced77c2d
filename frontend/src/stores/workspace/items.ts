// The batch's records, and which of them an outcome still belongs to.
import { toRaw } from 'vue'
import { isSvgName } from '../../lib/imageName'
import type { SourceFile } from '../../lib/sourceFile'
import type { CompressSettings } from './compressSettings'

export type ItemStatus = 'pending' | 'working' | 'done' | 'error'

export interface ImageItem {
  id: number
  file: SourceFile
  name: string
  outName: string
  thumbUrl: string
  fullUrl: string
  width: number
  height: number
  status: ItemStatus
  resultBlob: SourceFile | null
  resultUrl: string
  newSize: number
  error: string
  sourcePath: string
  keptOriginal: boolean
  _queued: boolean
  /** The settings of when the item was last queued, which its compression uses. */
  settings: CompressSettings
  /** The item's own JPEG quality, PNG highest quality or GIF colours, set in the detail view;
   * null follows the settings. */
  ownQuality: number | null
}

/** A new item of the batch, shown from `fullUrl`, before its probe. */
export function newItem(
  id: number,
  file: SourceFile,
  sourcePath: string,
  fullUrl: string,
  settings: CompressSettings,
): ImageItem {
  return {
    id,
    file,
    name: file.name,
    outName: file.name,
    thumbUrl: firstThumbUrl(file, fullUrl),
    fullUrl,
    width: 0,
    height: 0,
    status: 'pending',
    resultBlob: null,
    resultUrl: '',
    newSize: 0,
    error: '',
    sourcePath,
    keptOriginal: false,
    _queued: false,
    settings,
    ownQuality: null,
  }
}

/** An SVG is its own thumbnail; a raster waits for the thumbnail of its probe. */
export function firstThumbUrl(file: SourceFile, fullUrl: string): string {
  return isSvgName(file.name) ? fullUrl : ''
}

/** The items still in the batch: outcomes of work for removed items are dropped. */
export function liveItems() {
  const ids = new Set<number>()
  return {
    add: (item: ImageItem): void => void ids.add(item.id),
    remove: (item: ImageItem): void => void ids.delete(item.id),
    has: (item: ImageItem): boolean => ids.has(item.id),
    /** Whether an outcome computed from `source` still belongs to the item. */
    current: (item: ImageItem, source: SourceFile): boolean =>
      ids.has(item.id) && toRaw(item).file === source,
  }
}

export type LiveItems = ReturnType<typeof liveItems>

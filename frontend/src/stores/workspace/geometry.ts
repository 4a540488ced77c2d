// A crop or resize from the detail view: the output replaces the item's source, which is then
// compressed again.
import { toRaw } from 'vue'
import type { CropRegion, ProcessOps } from '../../bridge/types'
import type { EnginePool } from '../../bridge/enginePool'
import { t } from '../../i18n'
import { errorMessage } from '../../lib/errors'
import { formatClassOf } from '../../lib/imageName'
import { isHeld, type SourceFile } from '../../lib/sourceFile'
import { showError } from '../toast'
import { ownQualityKey } from './compressSettings'
import type { Holdings } from './holdings'
import { firstThumbUrl, type ImageItem, type LiveItems } from './items'
import type { Probes } from './probes'

// JPEG quality of a crop's or resize's output, unless the image has its own.
const GEOMETRY_QUALITY = 92

export interface GeometryRequest {
  crop?: { enabled?: boolean; region?: CropRegion | null } | null
  resize?: { width?: number | null; height?: number | null } | null
}

function retyped(file: SourceFile, type: string): SourceFile {
  return isHeld(file) ? { ...file, type } : new File([file], file.name, { type })
}

/** The engine's ops for a request, or null when it asks for nothing. */
function geometryOps(request: GeometryRequest, jpgQuality: number): ProcessOps | null {
  const region = request?.crop?.enabled === true ? request.crop.region : null
  const resize = request?.resize
  const wantResize = Number(resize?.width) > 0 || Number(resize?.height) > 0
  if (!region && !wantResize) return null
  return {
    crop: region
      ? { enabled: true, region: { x: region.x, y: region.y, width: region.width, height: region.height } }
      : { enabled: false, region: null },
    resize: wantResize
      ? { width: resize?.width ?? null, height: resize?.height ?? null }
      : { width: null, height: null },
    compress: { enabled: false, jpgQuality },
  }
}

export function createGeometry(
  pool: EnginePool,
  holdings: Holdings,
  live: LiveItems,
  probes: Probes,
  queueItem: (item: ImageItem) => void,
) {
  return async function applyGeometry(
    item: ImageItem | null | undefined,
    request: GeometryRequest,
  ): Promise<void> {
    if (!item) return
    if (item.status === 'working') {
      showError(t('errors.itemBusy'))
      return
    }
    const own = ownQualityKey(formatClassOf(item.file.name), item.settings) === 'jpegQuality' ? item.ownQuality : null
    const ops = geometryOps(request, own ?? GEOMETRY_QUALITY)
    if (!ops) return

    item.status = 'working'
    item.error = ''
    const source = toRaw(item).file
    try {
      const result = await pool.processImage(source, ops, { width: item.width, height: item.height })
      if (!live.current(item, source)) {
        holdings.releaseHeld([result.file])
        return
      }
      // The output becomes the item's source, owned by the item from here; an output the engine
      // did not type keeps the source's type.
      const file = result.file.type ? result.file : retyped(result.file, source.type)
      holdings.dropResult(item)
      holdings.releasePreviews([source], [item.thumbUrl, item.fullUrl])
      holdings.releaseHeld([source])
      const url = holdings.previewOf(file)
      item.file = file
      item.name = result.filename
      item.thumbUrl = firstThumbUrl(file, url)
      item.fullUrl = url
      item.width = result.width
      item.height = result.height
      item.newSize = 0
      item.keptOriginal = false
      item.status = 'pending'
      if (!item.thumbUrl) probes.start(item, false)
      queueItem(item)
    } catch (e) {
      if (!live.current(item, source)) return
      item.error = errorMessage(e)
      item.status = 'error'
    }
  }
}

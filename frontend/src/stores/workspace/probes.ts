// Each new source's probe: its pixel size and the thumbnail its row shows, one after another.
import { toRaw } from 'vue'
import * as enginePool from '../../bridge/enginePool'
import type { EnginePool, Thumbnail } from '../../bridge/enginePool'
import { isSvgName } from '../../lib/imageName'
import { probeImageSize } from '../../lib/imageSize'
import { Lane } from '../../lib/lane'
import type { PreviewHandles } from '../../lib/previews'
import { bytesOf, type SourceFile } from '../../lib/sourceFile'
import type { ImageItem, LiveItems } from './items'

// List copies are made one after another on one engine; one more asked ahead keeps it busy.
const PROBE_LIMIT = 2

/** An SVG is drawn by the view anyway and has no pixels to shrink; a raster goes to an engine. */
export function engineThumbnail(pool: EnginePool): (file: SourceFile) => Promise<Thumbnail> {
  const thumbnail = pool.thumbnail ?? enginePool.thumbnail
  return async (file) => (isSvgName(file.name) ? probeImageSize(await bytesOf(file)) : thumbnail(file))
}

export function createProbes(
  thumbnail: (file: SourceFile) => Promise<Thumbnail>,
  previews: PreviewHandles,
  live: LiveItems,
) {
  const lane = new Lane(PROBE_LIMIT)
  // Per item, when its latest probe has ended (whatever it found).
  const ended = new Map<number, Promise<void>>()

  return {
    /** `withSize` false after a crop or resize, whose output size the engine already reported. */
    start(item: ImageItem, withSize = true): void {
      const file = toRaw(item).file
      let end!: () => void
      ended.set(item.id, new Promise<void>((resolve) => (end = resolve)))
      lane.push(async () => {
        try {
          if (!live.has(item)) return
          const info: Thumbnail = await thumbnail(file).catch(() => ({ width: 0, height: 0 }))
          // A crop or resize may have set the size of a newer file meanwhile.
          if (!live.current(item, file)) return
          if (withSize) {
            item.width = info.width || 0
            item.height = info.height || 0
          }
          if (info.pixels && !item.thumbUrl) item.thumbUrl = previews.create(info.pixels)
        } finally {
          end()
        }
      })
    },

    /** When the item's latest probe has ended; at once for an item without one. */
    ended: (item: ImageItem): Promise<void> => ended.get(item.id) ?? Promise.resolve(),

    forget(item: ImageItem): void {
      ended.delete(item.id)
    },
  }
}

export type Probes = ReturnType<typeof createProbes>

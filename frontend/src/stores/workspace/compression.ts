// The compression queue: one lane per format class with its own limit, and the hand-ahead that
// keeps the engines busy between two tasks.
import { computed, ref, toRaw } from 'vue'
import type { ProcessOps } from '../../bridge/types'
import type { EnginePool, ProcessResult } from '../../bridge/enginePool'
import { errorMessage } from '../../lib/errors'
import { FORMAT_LIMITS, formatClassOf, type FormatClass } from '../../lib/imageName'
import { keepsSource } from '../../lib/keepSource'
import { Lane } from '../../lib/lane'
import type { SourceFile } from '../../lib/sourceFile'
import type { Holdings } from './holdings'
import type { ImageItem, LiveItems } from './items'
import type { Probes } from './probes'

const COMPRESS_QUALITY = 70

function compressOps(): ProcessOps {
  return {
    compress: { enabled: true, jpgQuality: COMPRESS_QUALITY },
    resize: { width: null, height: null },
    crop: { enabled: false, region: null },
  }
}

function perClass<T>(make: (cls: FormatClass) => T): Record<FormatClass, T> {
  const classes = Object.keys(FORMAT_LIMITS) as FormatClass[]
  return Object.fromEntries(classes.map((c) => [c, make(c)])) as Record<FormatClass, T>
}

interface HandedAhead {
  item: ImageItem
  source: SourceFile
  result: Promise<ProcessResult>
}

export function createCompression(pool: EnginePool, holdings: Holdings, live: LiveItems, probes: Probes) {
  const processingCount = ref(0)
  const lanes = perClass((cls) => new Lane(FORMAT_LIMITS[cls]))
  // Items waiting in each class, in queue order, and the first of them whose compressions were
  // handed to the engines ahead of their turn, one per slot of the class: they wait in the host's
  // engine pool, so a finishing engine takes the next task at once instead of waiting for this
  // view to answer. Such an item shows "pending" until its turn,
  // so the limits stay what the views see.
  const waiting = perClass(() => [] as ImageItem[])
  const ahead = perClass(() => [] as HandedAhead[])

  function startCompression(item: ImageItem, source: SourceFile): Promise<ProcessResult> {
    return pool.processImage(source, compressOps(), { width: item.width, height: item.height })
  }

  /** Hands the next waiting items of `cls` to the engines when all its slots are taken. */
  function handAhead(cls: FormatClass): void {
    const { running, limit } = lanes[cls]
    const handed = ahead[cls]
    if (running < limit) return
    while (handed.length < limit && handed.length < waiting[cls].length) {
      const next = waiting[cls][handed.length]
      const source = toRaw(next).file
      const result = startCompression(next, source)
      result.catch(() => {}) // read when its turn comes
      handed.push({ item: next, source, result })
    }
  }

  /** The compression handed ahead for this item and file, or a new one. */
  function compressionOf(cls: FormatClass, item: ImageItem, source: SourceFile): Promise<ProcessResult> {
    const at = ahead[cls].findIndex((e) => e.item === item)
    const early = at < 0 ? undefined : ahead[cls].splice(at, 1)[0]
    const fresh = early?.source === source
    // Computed from a source the item no longer has: its output is nobody's.
    if (early && !fresh) early.result.then((r) => holdings.releaseHeld([r.file]), () => {})
    const result = early && fresh ? early.result : startCompression(item, source)
    // After this item's own call, so that the engines receive tasks in queue order.
    handAhead(cls)
    return result
  }

  async function compress(item: ImageItem, cls: FormatClass): Promise<void> {
    item.status = 'working'
    item.error = ''
    item.keptOriginal = false
    const source = toRaw(item).file
    try {
      const result = await compressionOf(cls, item, source)
      // A finished row shows its size: a small file may compress before its probe answered.
      if (!(item.width > 0 && item.height > 0)) await probes.ended(item)
      if (!live.current(item, source)) {
        holdings.releaseHeld([result.file])
        return
      }
      holdings.dropResult(item)
      if (keepsSource(source.size, result.file.size)) {
        holdings.releaseHeld([result.file])
        item.keptOriginal = true
        item.resultBlob = source
        item.outName = item.name
        item.resultUrl = item.fullUrl
        item.newSize = source.size
      } else {
        item.resultBlob = result.file
        item.outName = result.filename
        item.resultUrl = holdings.previewOf(result.file)
        item.newSize = result.file.size
      }
      item.status = 'done'
    } catch (e) {
      if (!live.current(item, source)) return
      item.error = errorMessage(e)
      item.status = 'error'
    }
  }

  return {
    /** Some queued item has not finished, removed ones included. */
    processing: computed(() => processingCount.value > 0),

    queueItem(item: ImageItem): void {
      if (item._queued || item.status === 'working') return
      item._queued = true
      processingCount.value++
      const cls = formatClassOf(item.file.name)
      waiting[cls].push(item)
      lanes[cls].push(async () => {
        item._queued = false
        waiting[cls].splice(waiting[cls].indexOf(item), 1)
        try {
          await compress(item, cls)
        } finally {
          processingCount.value--
        }
      })
      handAhead(cls)
    },
  }
}

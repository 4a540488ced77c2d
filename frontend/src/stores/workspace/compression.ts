// The compression queue: one lane per format class with its own limit, and the hand-ahead that
// keeps the engines busy between two tasks. An item is compressed with the settings of when it
// was queued, and with its own quality when it has one.
import { computed, ref, toRaw } from 'vue'
import type { EnginePool, ProcessResult } from '../../bridge/enginePool'
import { errorMessage } from '../../lib/errors'
import { FORMAT_LIMITS, formatClassOf, type FormatClass } from '../../lib/imageName'
import { keepsSource } from '../../lib/keepSource'
import { Lane } from '../../lib/lane'
import type { SourceFile } from '../../lib/sourceFile'
import { compressOps, sameCompression, type CompressSettings } from './compressSettings'
import type { Holdings } from './holdings'
import type { ImageItem, LiveItems } from './items'
import type { Probes } from './probes'

function perClass<T>(make: (cls: FormatClass) => T): Record<FormatClass, T> {
  const classes = Object.keys(FORMAT_LIMITS) as FormatClass[]
  return Object.fromEntries(classes.map((c) => [c, make(c)])) as Record<FormatClass, T>
}

/** What one compression of an item is computed from. */
interface Job {
  source: SourceFile
  settings: CompressSettings
  ownQuality: number | null
}

function jobOf(item: ImageItem): Job {
  const { file, settings, ownQuality } = toRaw(item)
  return { source: file, settings, ownQuality }
}

const sameJob = (a: Job, b: Job) => a.source === b.source && a.settings === b.settings && a.ownQuality === b.ownQuality

interface HandedAhead {
  item: ImageItem
  job: Job
  result: Promise<ProcessResult>
}

/** `current` answers the settings of this moment, taken by every item when it is queued. */
export function createCompression(
  pool: EnginePool,
  holdings: Holdings,
  live: LiveItems,
  probes: Probes,
  current: () => CompressSettings,
) {
  const processingCount = ref(0)
  const lanes = perClass((cls) => new Lane(FORMAT_LIMITS[cls]))
  // Items waiting in each class, in queue order, and the first of them whose compressions were
  // handed to the engines ahead of their turn, one per slot of the class: they wait in the host's
  // engine pool, so a finishing engine takes the next task at once instead of waiting for this
  // view to answer. Such an item shows "pending" until its turn,
  // so the limits stay what the views see.
  const waiting = perClass(() => [] as ImageItem[])
  const ahead = perClass(() => [] as HandedAhead[])
  // Items whose compression is in the engines now (a crop or resize is not).
  const compressing = new Set<ImageItem>()

  function startCompression(item: ImageItem, cls: FormatClass, job: Job): Promise<ProcessResult> {
    return pool.processImage(job.source, compressOps(job.settings, cls, job.ownQuality), {
      width: item.width,
      height: item.height,
    })
  }

  /** Hands the next waiting items of `cls` to the engines when all its slots are taken. */
  function handAhead(cls: FormatClass): void {
    const { running, limit } = lanes[cls]
    const handed = ahead[cls]
    if (running < limit) return
    while (handed.length < limit && handed.length < waiting[cls].length) {
      const next = waiting[cls][handed.length]
      const job = jobOf(next)
      const result = startCompression(next, cls, job)
      result.catch(() => {}) // read when its turn comes
      handed.push({ item: next, job, result })
    }
  }

  /** The compression handed ahead for this item and job, or a new one. */
  function compressionOf(cls: FormatClass, item: ImageItem, job: Job): Promise<ProcessResult> {
    const at = ahead[cls].findIndex((e) => e.item === item)
    const early = at < 0 ? undefined : ahead[cls].splice(at, 1)[0]
    const fresh = early !== undefined && sameJob(early.job, job)
    // Computed from a source or with settings the item no longer has: its output is nobody's.
    if (early && !fresh) early.result.then((r) => holdings.releaseHeld([r.file]), () => {})
    const result = early && fresh ? early.result : startCompression(item, cls, job)
    // After this item's own call, so that the engines receive tasks in queue order.
    handAhead(cls)
    return result
  }

  /** Compresses the item; true when its settings or own quality changed meanwhile, so that the
   * outcome is not the one wanted any more and it has to go again. */
  async function compress(item: ImageItem, cls: FormatClass): Promise<boolean> {
    item.status = 'working'
    item.error = ''
    item.keptOriginal = false
    const job = jobOf(item)
    const { source } = job
    try {
      const result = await compressionOf(cls, item, job)
      // A finished row shows its size: a small file may compress before its probe answered.
      if (!(item.width > 0 && item.height > 0)) await probes.ended(item)
      if (!live.current(item, source) || !sameJob(jobOf(item), job)) {
        holdings.releaseHeld([result.file])
        return live.current(item, source)
      }
      holdings.dropResult(item)
      if (keepsSource(source.size, result.file.size, job.settings.minSaving, result.scaled)) {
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
      if (!live.current(item, source)) return false
      if (!sameJob(jobOf(item), job)) return true
      item.error = errorMessage(e)
      item.status = 'error'
    }
    return false
  }

  function queueItem(item: ImageItem): void {
    if (item._queued || item.status === 'working') return
    item._queued = true
    item.settings = current()
    processingCount.value++
    const cls = formatClassOf(item.file.name)
    waiting[cls].push(item)
    lanes[cls].push(async () => {
      item._queued = false
      waiting[cls].splice(waiting[cls].indexOf(item), 1)
      compressing.add(toRaw(item))
      try {
        const again = await compress(item, cls)
        compressing.delete(toRaw(item))
        if (again) {
          item.status = 'pending'
          queueItem(item)
        }
      } finally {
        compressing.delete(toRaw(item))
        processingCount.value--
      }
    })
    handAhead(cls)
  }

  /**
   * Compresses the item again with the settings of now and its own quality. One that waits is
   * compressed with them when its turn comes; one in the engines goes again once it is back.
   */
  function requeue(item: ImageItem): void {
    if (item._queued || compressing.has(toRaw(item))) {
      item.settings = current()
      return
    }
    // A crop or resize queues the item itself when it has finished.
    if (item.status === 'working') return
    item.status = 'pending'
    queueItem(item)
  }

  return {
    /** Some queued item has not finished, removed ones included. */
    processing: computed(() => processingCount.value > 0),

    queueItem,

    /** Gives the item its own quality (null: the settings' again) and compresses it with it. */
    setOwnQuality(item: ImageItem, quality: number | null): void {
      if (item.ownQuality === quality) return
      item.ownQuality = quality
      requeue(item)
    },

    /** Whether the item's last queueing used other settings than those of now, as far as they
     * change its output. */
    outdated(item: ImageItem): boolean {
      return !sameCompression(formatClassOf(item.file.name), item.settings, current(), item.ownQuality)
    },

    /** Compresses every outdated item again with the settings of now. */
    compressAgain(items: readonly ImageItem[]): void {
      for (const item of items) {
        if (!sameCompression(formatClassOf(item.file.name), item.settings, current(), item.ownQuality)) requeue(item)
      }
    },
  }
}

// The batch workspace store. The root view creates exactly one and offers it to
// every view under WORKSPACE_KEY.
import { computed, inject, reactive, ref, toRaw, watch, type InjectionKey } from 'vue'
import type { CropRegion, ProcessOps, Size } from '../bridge/types'
import * as enginePool from '../bridge/enginePool'
import type { ProcessResult } from '../bridge/enginePool'
import { connectIntake, pickFiles, type IntakeEnvironment } from '../intake/sources'
import type { IncomingFile } from '../intake/records'
import { errorMessage } from '../lib/errors'
import { createExportActions, type ExportDependencies } from './exportActions'
import { fmt, savingsText } from '../lib/formatSize'
import {
  FORMAT_LIMITS,
  formatClassOf,
  isAcceptedName,
  isSvgName,
  type FormatClass,
} from '../lib/imageName'
import { probeImageSize } from '../lib/imageSize'
import { bytesOf, isHeld, type SourceFile } from '../lib/sourceFile'
import { Lane } from '../lib/lane'
import { objectUrls, releaseDistinct, type PreviewHandles } from '../lib/previews'
import { showError } from './toast'

export type EnginePool = Pick<typeof enginePool, 'initPool' | 'allReady' | 'processImage'> &
  Partial<Pick<typeof enginePool, 'listCopy'>>

/** What the list shows of a new file: its pixel size and, for rasters, a small copy. */
export type ListInfo = Size & { small?: Blob | null }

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
}

export interface GeometryRequest {
  crop?: { enabled?: boolean; region?: CropRegion | null } | null
  resize?: { width?: number | null; height?: number | null } | null
}

export interface WorkspaceOptions extends ExportDependencies {
  pool?: EnginePool
  previews?: PreviewHandles
  /**
   * The pixel size of a new file (0 × 0 when it cannot be read) and the list's small copy;
   * by default made by an engine, so that the view never decodes a full-size photo.
   */
  probeSize?: (file: SourceFile) => Promise<ListInfo>
  /** Where the intake listens, and the clock that names pasted screenshots. */
  intake?: IntakeEnvironment
}

function perClass<T>(make: () => T): Record<FormatClass, T> {
  return Object.fromEntries(Object.keys(FORMAT_LIMITS).map((c) => [c, make()])) as Record<FormatClass, T>
}

function retyped(file: SourceFile, type: string): SourceFile {
  return isHeld(file) ? { ...file, type } : new File([file], file.name, { type })
}

export const ENGINE_LOAD_FAILED = '处理引擎加载失败：'
export const ITEM_BUSY = '图片处理中，请稍候再试'

const COMPRESS_QUALITY = 70
const GEOMETRY_QUALITY = 92
// Small copies are made one after another on one engine; one more asked ahead keeps it busy.
const PROBE_LIMIT = 2

function compressOps(): ProcessOps {
  return {
    compress: { enabled: true, jpgQuality: COMPRESS_QUALITY },
    resize: { width: null, height: null },
    crop: { enabled: false, region: null },
  }
}

export function createWorkspace(options: WorkspaceOptions = {}) {
  const pool = options.pool ?? enginePool
  const previews = options.previews ?? objectUrls
  const listCopy = pool.listCopy ?? enginePool.listCopy
  // An SVG is drawn by the view anyway and has no pixels to shrink.
  const probeSize =
    options.probeSize ??
    (async (file: SourceFile): Promise<ListInfo> =>
      isSvgName(file.name) ? probeImageSize(await bytesOf(file)) : listCopy(file))
  // Operations that undo what start-up connected; run when the root view goes away.
  const disconnects: (() => void)[] = []
  let startup: Promise<void> | null = null
  let stopped = false

  let lastId = 0
  const images = reactive<ImageItem[]>([])
  const detailId = ref<number | null>(null)
  const exporting = ref(false)
  const processingCount = ref(0)
  const queues = Object.fromEntries(
    Object.entries(FORMAT_LIMITS).map(([cls, limit]) => [cls, new Lane(limit)]),
  ) as Record<FormatClass, Lane>
  const probes = new Lane(PROBE_LIMIT)
  // Items waiting in each class, in queue order, and the first of them whose compressions were
  // handed to the engines ahead of their turn, one per slot of the class: the engines take tasks
  // in strict alternation, so each engine then finds its next task queued the moment it finishes
  // one, instead of waiting for this view to answer. Such an item shows "pending" until its turn,
  // so the limits stay what the views see.
  const waiting = perClass(() => [] as ImageItem[])
  const ahead = perClass(() => [] as { item: ImageItem; source: SourceFile; result: Promise<ProcessResult> }[])
  // Items still in the batch; outcomes of work for removed items are dropped.
  const live = new Set<number>()
  // Per item, when its latest size probe has ended (whatever it found).
  const probed = new Map<number, Promise<void>>()

  /** Whether an outcome computed from `source` still belongs to the item. */
  function current(item: ImageItem, source: SourceFile): boolean {
    return live.has(item.id) && toRaw(item).file === source
  }

  /** A held file is shown from the host's address; other bytes get a preview handle. */
  function previewOf(file: SourceFile): string {
    return isHeld(file) ? file.url : previews.create(file)
  }

  /** The files an item owns: its source and, when it is not the source, its output. */
  function ownedBy(item: ImageItem): SourceFile[] {
    const { file, resultBlob } = toRaw(item)
    return resultBlob && resultBlob !== file ? [file, resultBlob] : [file]
  }

  /** Releases the handles among `urls`; the addresses of held `files` are the host's to forget. */
  function releasePreviews(files: readonly SourceFile[], urls: readonly string[]): void {
    const addresses = new Set(files.filter(isHeld).map((f) => f.url))
    releaseDistinct(
      previews,
      urls.filter((url) => !addresses.has(url)),
    )
  }

  // Held files are released only once no save is reading them: a save takes the batch's outputs
  // when it starts and reads them one after another.
  const releaseAfterSave: SourceFile[] = []
  function releaseHeld(files: readonly SourceFile[]): void {
    if (exporting.value) releaseAfterSave.push(...files)
    else enginePool.releaseHostRefs(files)
  }
  watch(exporting, (now) => {
    if (!now) enginePool.releaseHostRefs(releaseAfterSave.splice(0))
  })

  /** Drops the item's output, if it has its own, and the handle showing it (a kept original is
   * shown with the source's own). */
  function dropResult(item: ImageItem): void {
    const owned = ownedBy(item)
    if (item.resultUrl && item.resultUrl !== item.fullUrl) releasePreviews(owned, [item.resultUrl])
    if (owned.length > 1) releaseHeld([owned[1]])
    item.resultBlob = null
    item.resultUrl = ''
  }

  function startCompression(item: ImageItem, source: SourceFile): Promise<ProcessResult> {
    return pool.processImage(source, compressOps(), { width: item.width, height: item.height })
  }

  /** Hands the next waiting items of `cls` to the engines when all its slots are taken. */
  function handAhead(cls: FormatClass): void {
    const { running, limit } = queues[cls]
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
    if (early && !fresh) early.result.then((r) => releaseHeld([r.file]), () => {})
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
      if (!(item.width > 0 && item.height > 0)) await probed.get(item.id)
      if (!current(item, source)) {
        releaseHeld([result.file])
        return
      }
      dropResult(item)
      if (result.file.size >= source.size) {
        releaseHeld([result.file])
        item.keptOriginal = true
        item.resultBlob = source
        item.outName = item.name
        item.resultUrl = item.fullUrl
        item.newSize = source.size
      } else {
        item.resultBlob = result.file
        item.outName = result.filename
        item.resultUrl = previewOf(result.file)
        item.newSize = result.file.size
      }
      item.status = 'done'
    } catch (e) {
      if (!current(item, source)) return
      item.error = errorMessage(e)
      item.status = 'error'
    }
  }

  function queueItem(item: ImageItem): void {
    if (item._queued || item.status === 'working') return
    item._queued = true
    processingCount.value++
    const cls = formatClassOf(item.file.name)
    waiting[cls].push(item)
    queues[cls].push(async () => {
      item._queued = false
      waiting[cls].splice(waiting[cls].indexOf(item), 1)
      try {
        await compress(item, cls)
      } finally {
        processingCount.value--
      }
    })
    handAhead(cls)
  }

  /** `withSize` false after a crop or resize, whose output size the engine already reported. */
  function startProbe(item: ImageItem, withSize = true): void {
    const file = toRaw(item).file
    let ended!: () => void
    probed.set(item.id, new Promise<void>((resolve) => (ended = resolve)))
    probes.push(async () => {
      try {
        if (!live.has(item.id)) return
        const info: ListInfo = await probeSize(file).catch(() => ({ width: 0, height: 0 }))
        // A crop or resize may have set the size of a newer file meanwhile.
        if (!current(item, file)) return
        if (withSize) {
          item.width = info.width || 0
          item.height = info.height || 0
        }
        if (info.small && !item.thumbUrl) item.thumbUrl = previews.create(info.small)
      } finally {
        ended()
      }
    })
  }

  /** An SVG is its own list copy; a raster waits for the small copy of its probe. */
  function firstThumb(file: SourceFile, fullUrl: string): string {
    return isSvgName(file.name) ? fullUrl : ''
  }

  function addFiles(files: readonly (SourceFile | IncomingFile)[]): void {
    const kept = files
      .map((f) => ('sourcePath' in f ? f : { file: f, sourcePath: '' }))
      .filter((f) => isAcceptedName(f.file.name))
    if (kept.length === 0) return
    const added: ImageItem[] = []
    for (const { file, sourcePath } of kept) {
      const fullUrl = previewOf(file)
      const item = reactive<ImageItem>({
        id: ++lastId,
        file,
        name: file.name,
        outName: file.name,
        thumbUrl: firstThumb(file, fullUrl),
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
      }) as ImageItem
      live.add(item.id)
      images.push(item)
      added.push(item)
      startProbe(item)
    }
    for (const item of added) queueItem(item)
  }

  async function applyGeometry(
    item: ImageItem | null | undefined,
    request: GeometryRequest,
  ): Promise<void> {
    if (!item) return
    if (item.status === 'working') {
      showError(ITEM_BUSY)
      return
    }
    const region = request?.crop?.enabled === true ? request.crop.region : null
    const resize = request?.resize
    const wantResize = Number(resize?.width) > 0 || Number(resize?.height) > 0
    if (!region && !wantResize) return

    item.status = 'working'
    item.error = ''
    const source = toRaw(item).file
    const ops: ProcessOps = {
      crop: region
        ? { enabled: true, region: { x: region.x, y: region.y, width: region.width, height: region.height } }
        : { enabled: false, region: null },
      resize: wantResize
        ? { width: resize?.width ?? null, height: resize?.height ?? null }
        : { width: null, height: null },
      compress: { enabled: false, jpgQuality: GEOMETRY_QUALITY },
    }
    try {
      const result = await pool.processImage(source, ops, { width: item.width, height: item.height })
      if (!current(item, source)) {
        releaseHeld([result.file])
        return
      }
      // The output becomes the item's source, owned by the item from here; an output the engine
      // did not type keeps the source's type.
      const file = result.file.type ? result.file : retyped(result.file, source.type)
      dropResult(item)
      releasePreviews([source], [item.thumbUrl, item.fullUrl])
      releaseHeld([source])
      const url = previewOf(file)
      item.file = file
      item.name = result.filename
      item.thumbUrl = firstThumb(file, url)
      item.fullUrl = url
      item.width = result.width
      item.height = result.height
      item.newSize = 0
      item.keptOriginal = false
      item.status = 'pending'
      if (!item.thumbUrl) startProbe(item, false)
      queueItem(item)
    } catch (e) {
      if (!current(item, source)) return
      item.error = errorMessage(e)
      item.status = 'error'
    }
  }

  function release(item: ImageItem): void {
    live.delete(item.id)
    probed.delete(item.id)
    const owned = ownedBy(item)
    releasePreviews(owned, [item.thumbUrl, item.fullUrl, item.resultUrl])
    releaseHeld(owned)
  }

  async function startEngines(): Promise<void> {
    try {
      await pool.initPool()
    } catch (e) {
      store.enginesReady = false
      showError(ENGINE_LOAD_FAILED + errorMessage(e))
      return
    }
    try {
      store.enginesReady = await pool.allReady()
    } catch (e) {
      // The pool did start; an unreadable answer only leaves the flag down.
      store.enginesReady = false
      console.error('查询处理引擎状态失败', e)
    }
  }

  async function runStartup(): Promise<void> {
    await startEngines()
    if (stopped) return
    // Only now: nothing is taken in before the pool has answered.
    store.onStop(connectIntake(store, options.intake))
  }

  const store = reactive({
    /** False until the engine pool has started; never changed afterwards. */
    enginesReady: false,
    /** The batch in intake order. */
    images,
    /** A save or an overwrite is running. */
    exporting,
    /** Some queued item has not finished, removed ones included. */
    processing: computed(() => processingCount.value > 0),
    /** The drop overlay is shown. */
    isDragging: false,
    detailId,
    detailImage: computed(() => images.find((i) => i.id === detailId.value) ?? null),
    doneCount: computed(() => images.filter((i) => i.status === 'done').length),
    totalSave: computed(() => {
      let source = 0
      let result = 0
      for (const i of images) {
        if (i.status !== 'done' || !i.resultBlob) continue
        source += i.file.size
        result += i.newSize
      }
      return savingsText(result, source)
    }),
    fmt,

    addFiles,
    applyGeometry,
    pickFiles: (): Promise<void> => pickFiles(store),

    openDetail(item: ImageItem | null | undefined): void {
      if (item) detailId.value = item.id
    },
    closeDetail(): void {
      detailId.value = null
    },
    removeImage(item: ImageItem | null | undefined): void {
      if (!item) return
      const at = images.findIndex((i) => i.id === item.id)
      if (at < 0) return
      release(images[at])
      images.splice(at, 1)
      if (detailId.value === item.id) detailId.value = null
    },
    clearAll(): void {
      for (const item of images) release(item)
      images.splice(0)
      detailId.value = null
    },

    ...createExportActions(images, exporting, options),

    /** Start-up when the root view mounts; a second call returns the first run. */
    start(): Promise<void> {
      startup ??= runStartup()
      return startup
    },

    /** Disconnects what start-up connected. */
    stop(): void {
      stopped = true
      while (disconnects.length) disconnects.pop()!()
    },

    /** Registers an operation that stop() runs. */
    onStop(disconnect: () => void): void {
      if (stopped) disconnect()
      else disconnects.push(disconnect)
    },
  })
  return store
}

export type Workspace = ReturnType<typeof createWorkspace>

export const WORKSPACE_KEY: InjectionKey<Workspace> = Symbol('workspace')

export function useWorkspace(): Workspace {
  const store = inject(WORKSPACE_KEY)
  if (!store) throw new Error('workspace store is not provided')
  return store
}

// The batch workspace store. The root view creates exactly one and offers it to every view
// under WORKSPACE_KEY. Its parts live in ./workspace/, one concern each.
import { computed, inject, reactive, ref, type InjectionKey } from 'vue'
import * as enginePool from '../bridge/enginePool'
import type { EnginePool, Thumbnail } from '../bridge/enginePool'
import { connectIntake, pickFiles, type IntakeEnvironment } from '../intake/sources'
import type { IncomingFile } from '../intake/records'
import { fmt, savingsText } from '../lib/formatSize'
import { isAcceptedName } from '../lib/imageName'
import { objectUrls, type PreviewHandles } from '../lib/previews'
import { DEFAULT_SETTINGS, type Settings } from '../lib/settings'
import type { SourceFile } from '../lib/sourceFile'
import { createCompression } from './workspace/compression'
import { compressSettingsOf } from './workspace/compressSettings'
import { createExportActions, type ExportDependencies } from './workspace/exportActions'
import { createGeometry } from './workspace/geometry'
import { createHoldings } from './workspace/holdings'
import { liveItems, newItem, type ImageItem } from './workspace/items'
import { createProbes, engineThumbnail } from './workspace/probes'
import { createStartup } from './workspace/startup'

/** The settings as the workspace reads them: those of now, and when they are loaded. */
export interface SettingsSource {
  readonly current: Readonly<Settings>
  ready(): Promise<void>
}

const DEFAULTS_ONLY: SettingsSource = { current: DEFAULT_SETTINGS, ready: () => Promise.resolve() }

export interface WorkspaceOptions extends ExportDependencies {
  /** Read when an image is queued, exported or overwritten; the defaults when not given. */
  settings?: SettingsSource
  pool?: EnginePool
  previews?: PreviewHandles
  /**
   * The pixel size of a new file (0 × 0 when it cannot be read) and its thumbnail; by default
   * made by an engine, so that the view never decodes a full-size photo.
   */
  thumbnail?: (file: SourceFile) => Promise<Thumbnail>
  /** Where the intake listens, and the clock that names pasted screenshots. */
  intake?: IntakeEnvironment
}

export function createWorkspace(options: WorkspaceOptions = {}) {
  const pool = options.pool ?? enginePool
  const settings = options.settings ?? DEFAULTS_ONLY
  const previews = options.previews ?? objectUrls

  let lastId = 0
  const images = reactive<ImageItem[]>([])
  const detailId = ref<number | null>(null)
  const exporting = ref(false)
  const live = liveItems()
  const holdings = createHoldings(previews, exporting)
  const probes = createProbes(options.thumbnail ?? engineThumbnail(pool), previews, live)
  const compression = createCompression(pool, holdings, live, probes, () => compressSettingsOf(settings.current))
  const startup = createStartup(
    pool,
    settings.ready,
    (ready) => (store.enginesReady = ready),
    () => connectIntake(store, options.intake),
  )

  function addFiles(files: readonly (SourceFile | IncomingFile)[]): void {
    const kept = files
      .map((f) => ('sourcePath' in f ? f : { file: f, sourcePath: '' }))
      .filter((f) => isAcceptedName(f.file.name))
    if (kept.length === 0) return
    const added: ImageItem[] = []
    for (const { file, sourcePath } of kept) {
      const item = reactive(
        newItem(++lastId, file, sourcePath, holdings.previewOf(file), compressSettingsOf(settings.current)),
      ) as ImageItem
      live.add(item)
      images.push(item)
      added.push(item)
      probes.start(item)
    }
    for (const item of added) compression.queueItem(item)
  }

  function release(item: ImageItem): void {
    live.remove(item)
    probes.forget(item)
    holdings.releaseItem(item)
  }

  const store = reactive({
    /** False until the engine pool has started; never changed afterwards. */
    enginesReady: false,
    /** The batch in intake order. */
    images,
    /** A save or an overwrite is running. */
    exporting,
    /** Some queued item has not finished, removed ones included. */
    processing: compression.processing,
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
    /** The settings of now. */
    settings: computed(() => settings.current),
    /** How many items were queued with other settings than those of now. */
    outdatedCount: computed(() => images.filter((i) => compression.outdated(i)).length),

    addFiles,
    applyGeometry: createGeometry(pool, holdings, live, probes, compression.queueItem),
    /** Compresses every item queued with other settings again, with those of now. */
    compressAgain: (): void => compression.compressAgain(images),
    /** Gives an item its own quality (null: the settings' again) and compresses it with it. */
    setOwnQuality: compression.setOwnQuality,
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
    start: startup.start,
    /** Disconnects what start-up connected. */
    stop: startup.stop,
    /** Registers an operation that stop() runs. */
    onStop: startup.onStop,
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

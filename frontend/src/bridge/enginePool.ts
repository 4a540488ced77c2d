// The views' engine pool: a thin facade over the host's pool, which runs the engines. Image
// bytes never have to enter this view: a file the host loaded goes by reference to the bytes the
// host holds, and outputs stay with the host too, shown and saved from their app:// addresses.
import { t } from '../i18n'
import * as host from './app'
import type { ProcessOps, Size, WireImageFile } from './types'
import { blobToBase64 } from '../lib/base64'
import { isHeld, type SourceFile } from '../lib/sourceFile'

export interface ProcessResult {
  /**
   * The output, named `filename`, typed with the output's MIME type: held by the host, whoever
   * keeps it releases it (`releaseHostRefs`).
   */
  file: SourceFile
  filename: string
  mimeType: string
  width: number
  height: number
  /** The engine scaled the image down to the longest side asked for. */
  scaled: boolean
}

/** The image's shown size and its thumbnail: small, made by an engine (none for an SVG,
 * which is its own). */
export interface Thumbnail extends Size {
  pixels?: Blob | null
}

/** Tells the host it may forget the bytes it holds for these sources. */
export function releaseHostRefs(files: readonly SourceFile[]): void {
  const refs = files.filter(isHeld).map((f) => f.ref)
  if (refs.length > 0) host.releaseImages(refs).catch((e) => console.error(t('log.releaseFailed'), e))
}

export function initPool(): Promise<void> {
  return host.initEnginePool().then(() => undefined)
}

export async function allReady(): Promise<boolean> {
  return (await host.enginesReady()) === true
}

/** What crosses the bridge: a reference to bytes the host holds, or the content itself. */
async function toWire(file: SourceFile): Promise<WireImageFile> {
  if (isHeld(file)) return { name: file.name, mimeType: file.type, ref: file.ref }
  return { name: file.name, mimeType: file.type, content: await blobToBase64(file) }
}

async function fetchOnce(url: string): Promise<Blob> {
  let answer: Response
  try {
    answer = await fetch(url)
  } catch {
    throw new Error(t('errors.fetchFailed'))
  }
  if (!answer.ok) throw new Error(t('errors.fetchFailed'))
  return answer.blob()
}

export async function processImage(
  file: SourceFile,
  ops: ProcessOps,
  initialSize: Size,
): Promise<ProcessResult> {
  const size = { width: initialSize?.width || 0, height: initialSize?.height || 0 }
  const r = await host.processImage(await toWire(file), ops, size)
  const mimeType = r.mimeType ?? ''
  return {
    file: { name: r.filename, type: mimeType, size: r.size ?? 0, url: r.url, ref: r.ref },
    filename: r.filename,
    mimeType,
    width: r.width ?? 0,
    height: r.height ?? 0,
    scaled: r.scaled === true,
  }
}

/** The shown size and thumbnail of a raster image, made by an engine from its bytes. */
export async function thumbnail(file: SourceFile): Promise<Thumbnail> {
  const r = await host.makeThumbnail(await toWire(file))
  const pixels = r.url ? await fetchOnce(r.url) : null
  return { width: r.width ?? 0, height: r.height ?? 0, pixels }
}

/** The pool as the workspace store uses it; `thumbnail` defaults to this module's. */
export interface EnginePool {
  initPool: typeof initPool
  allReady: typeof allReady
  processImage: typeof processImage
  thumbnail?: typeof thumbnail
}

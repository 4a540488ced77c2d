// The views' engine pool: a thin facade over the host's pool, which runs the engines. Image
// bytes never have to enter this view: a file the host loaded goes by reference to the bytes the
// host holds, and outputs stay with the host too, shown and saved from their app:// addresses.
import * as host from './app'
import type { ProcessOps, Size, WireImageFile } from './types'
import { decodeBase64, encodeBase64 } from '../lib/nativeBase64'
import { isHeld, type HeldFile, type SourceFile } from '../lib/sourceFile'

/** An image to process: a source of the batch, or plain bytes with a name. */
export type ImageSource = SourceFile | { name: string; mimeType: string; bytes: Uint8Array }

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
}

/** The list's small copy of an image, made by an engine, and the image's shown size. */
export interface ListCopy extends Size {
  small: Blob | null
}

const FETCH_FAILED = '读取处理结果失败'

/** Tells the host it may forget the bytes it holds for these sources. */
export function releaseHostRefs(files: readonly SourceFile[]): void {
  const refs = files.filter(isHeld).map((f) => f.ref)
  if (refs.length > 0) host.releaseImages(refs).catch((e) => console.error('释放图片数据失败', e))
}

export function initPool(): Promise<void> {
  return host.initEnginePool().then(() => undefined)
}

export async function allReady(): Promise<boolean> {
  return (await host.enginesReady()) === true
}

/** What crosses the bridge: a reference to bytes the host holds, or the content itself. */
async function toWire(file: ImageSource): Promise<WireImageFile> {
  if (file instanceof Blob) {
    return { name: file.name, mimeType: file.type, content: encodeBase64(new Uint8Array(await file.arrayBuffer())) }
  }
  if ('bytes' in file) return { name: file.name, mimeType: file.mimeType ?? '', content: encodeBase64(file.bytes) }
  return { name: file.name, mimeType: file.type, ref: file.ref }
}

async function fetchOnce(url: string): Promise<Blob> {
  let answer: Response
  try {
    answer = await fetch(url)
  } catch {
    throw new Error(FETCH_FAILED)
  }
  if (!answer.ok) throw new Error(FETCH_FAILED)
  return answer.blob()
}

export async function processImage(
  file: ImageSource,
  ops: ProcessOps,
  initialSize: Size,
): Promise<ProcessResult> {
  const size = { width: initialSize?.width || 0, height: initialSize?.height || 0 }
  const r = await host.processImage(await toWire(file), ops, size)
  const mimeType = r.mimeType ?? ''
  const held: HeldFile | null =
    r.ref && r.url ? { name: r.filename, type: mimeType, size: r.size ?? 0, url: r.url, ref: r.ref } : null
  return {
    file: held ?? new File([decodeBase64(r.content ?? '')], r.filename, { type: mimeType }),
    filename: r.filename,
    mimeType,
    width: r.width ?? 0,
    height: r.height ?? 0,
  }
}

/** The small copy and shown size of a raster image, made by an engine from its bytes. */
export async function listCopy(file: ImageSource): Promise<ListCopy> {
  const r = await host.makeThumbnail(await toWire(file))
  const small = r.url ? await fetchOnce(r.url) : null
  return { width: r.width ?? 0, height: r.height ?? 0, small }
}

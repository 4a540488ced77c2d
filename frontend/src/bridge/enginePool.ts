// The views' engine pool: a thin facade over the host's pool, which runs the engines. Image
// bytes cross as binary: a file the host loaded goes by reference to the bytes the host holds,
// and outputs come back behind app:// addresses fetched once.
import * as host from './app'
import type { ProcessOps, Size, WireImageFile } from './types'
import { decodeBase64, encodeBase64 } from '../lib/nativeBase64'

/** An image held in memory: either a browser File or plain bytes with a name. */
export type ImageSource = File | { name: string; mimeType: string; bytes: Uint8Array }

export interface ProcessResult {
  /** The output, named `filename`, typed with the output's MIME type. */
  blob: File
  filename: string
  mimeType: string
  width: number
  height: number
}

/** The list's small copy of an image, made by an engine, and the image's shown size. */
export interface ListCopy extends Size {
  small: Blob | null
}

/** The host's text for a reference it no longer holds; the content is then sent instead. */
export const IMAGE_RELEASED = '图片数据已释放，请重新添加图片'
const FETCH_FAILED = '读取处理结果失败'

// Which files the host also holds, by the reference it gave for them.
const hostRefs = new WeakMap<Blob, number>()

/** Remembers that the host holds the bytes of `file` under `ref`. */
export function rememberHostRef(file: Blob, ref: number): void {
  if (ref > 0) hostRefs.set(file, ref)
}

/** Tells the host it may forget bytes it holds under these references. */
export function forgetRefs(refs: readonly number[]): void {
  const held = refs.filter((r) => r > 0)
  if (held.length > 0) host.releaseImages(held).catch((e) => console.error('释放图片数据失败', e))
}

/** Tells the host it may forget the bytes of these files; later calls send their content. */
export function releaseHostRefs(files: readonly Blob[]): void {
  const refs: number[] = []
  for (const f of files) {
    const ref = hostRefs.get(f)
    if (ref === undefined) continue
    hostRefs.delete(f)
    refs.push(ref)
  }
  forgetRefs(refs)
}

export function initPool(): Promise<void> {
  return host.initEnginePool().then(() => undefined)
}

export async function allReady(): Promise<boolean> {
  return (await host.enginesReady()) === true
}

function nameAndType(file: ImageSource) {
  return file instanceof Blob
    ? { name: file.name, mimeType: file.type }
    : { name: file.name, mimeType: file.mimeType ?? '' }
}

async function withContent(file: ImageSource): Promise<WireImageFile> {
  const bytes = file instanceof Blob ? new Uint8Array(await file.arrayBuffer()) : file.bytes
  return { ...nameAndType(file), content: encodeBase64(bytes) }
}

/** Calls `send` by reference when the host holds the bytes, and with the content otherwise. */
async function sendImage<T>(file: ImageSource, send: (wire: WireImageFile) => Promise<T>): Promise<T> {
  const ref = file instanceof Blob ? hostRefs.get(file) : undefined
  if (ref === undefined) return send(await withContent(file))
  try {
    return await send({ ...nameAndType(file), ref })
  } catch (e) {
    // Released by another step meanwhile: the bytes are still here.
    if ((e as Error)?.message !== IMAGE_RELEASED) throw e
    return send(await withContent(file))
  }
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
  const r = await sendImage(file, (wire) => host.processImage(wire, ops, size))
  const mimeType = r.mimeType ?? ''
  const bytes = r.url ? await fetchOnce(r.url) : decodeBase64(r.content ?? '')
  return {
    blob: new File([bytes], r.filename, { type: mimeType }),
    filename: r.filename,
    mimeType,
    width: r.width ?? 0,
    height: r.height ?? 0,
  }
}

/** The small copy and shown size of a raster image, made by an engine from its bytes. */
export async function listCopy(file: ImageSource): Promise<ListCopy> {
  const r = await sendImage(file, (wire) => host.makeThumbnail(wire))
  const small = r.url ? await fetchOnce(r.url) : null
  return { width: r.width ?? 0, height: r.height ?? 0, small }
}

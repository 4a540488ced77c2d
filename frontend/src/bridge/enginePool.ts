// The views' engine pool: a thin facade over the host's pool, which runs the engines.
import * as host from './app'
import type { ProcessOps, Size } from './types'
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

export function initPool(): Promise<void> {
  return host.initEnginePool().then(() => undefined)
}

export async function allReady(): Promise<boolean> {
  return (await host.enginesReady()) === true
}

async function toWire(file: ImageSource) {
  if (file instanceof Blob) {
    const bytes = new Uint8Array(await file.arrayBuffer())
    return { name: file.name, mimeType: file.type, content: encodeBase64(bytes) }
  }
  return { name: file.name, mimeType: file.mimeType ?? '', content: encodeBase64(file.bytes) }
}

export async function processImage(
  file: ImageSource,
  ops: ProcessOps,
  initialSize: Size,
): Promise<ProcessResult> {
  const r = await host.processImage(await toWire(file), ops, {
    width: initialSize?.width || 0,
    height: initialSize?.height || 0,
  })
  const mimeType = r.mimeType ?? ''
  return {
    blob: new File([decodeBase64(r.content ?? '')], r.filename, { type: mimeType }),
    filename: r.filename,
    mimeType,
    width: r.width ?? 0,
    height: r.height ?? 0,
  }
}

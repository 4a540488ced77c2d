// File records from the host turned into the batch's sources.
import { decodeBase64 } from '../lib/nativeBase64'
import type { HeldFile, SourceFile } from '../lib/sourceFile'

/** A file entering the batch, with the path it came from ("" when it has none). */
export interface IncomingFile {
  file: SourceFile
  sourcePath: string
}

/**
 * The host gives a file's bytes as base64 `content`, or as an app:// `url`. A loaded file also
 * has a `ref` and its `size`: the host holds it, and its address answers until released. Without
 * a ref the address answers once (pasted image data).
 */
export interface FileRecord {
  id?: unknown
  name?: unknown
  mimeType?: unknown
  content?: unknown
  url?: unknown
  ref?: unknown
  size?: unknown
}

const text = (v: unknown) => (v == null ? '' : String(v))

/** Base64 characters decoded between two breaks, so that the view keeps drawing. */
const SLICE_CHARS = 8 << 20
/** Fetches running ahead of the one awaited; each answers one file. */
export const FETCH_AHEAD = 8
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

/** The bytes behind a record's address; none when the host no longer has them. */
async function fetchBytes(url: string): Promise<Blob | null> {
  try {
    const answer = await fetch(url)
    return answer.ok ? await answer.blob() : null
  } catch {
    return null
  }
}

interface Pending {
  name: string
  type: string
  sourcePath: string
  bytes: Blob | string | HeldFile
}

const heldRef = (r: FileRecord): number => {
  const ref = Number(r.ref)
  return Number.isSafeInteger(ref) && ref > 0 ? ref : 0
}

/**
 * Records without a name or bytes are skipped, and so are those whose bytes can no longer be
 * fetched, like a file that could not be read. Content that is not base64 fails the whole
 * list, so that nothing of a broken answer is added. Files come in record order. Held files
 * are not fetched: a drop of 500 photos lists at once.
 */
export async function recordsToFiles(
  records: readonly FileRecord[] | null | undefined,
): Promise<IncomingFile[]> {
  const pending: Pending[] = []
  let decoded = 0
  for (const r of records ?? []) {
    const name = text(r?.name)
    const url = text(r?.url)
    const content = r?.content
    if (!name) continue
    const type = text(r.mimeType) || 'application/octet-stream'
    const sourcePath = text(r.id)
    const ref = heldRef(r)
    if (url && ref) {
      const size = Number(r.size)
      const held: HeldFile = { name, type, size: Number.isSafeInteger(size) && size > 0 ? size : 0, url, ref }
      pending.push({ name, type, sourcePath, bytes: held })
      continue
    }
    if (url) {
      pending.push({ name, type, sourcePath, bytes: url })
      continue
    }
    if (content == null || content === '') continue
    const base64 = String(content)
    pending.push({ name, type, sourcePath, bytes: new Blob([decodeBase64(base64)]) })
    decoded += base64.length
    if (decoded >= SLICE_CHARS) {
      decoded = 0
      await nextTask()
    }
  }

  const blobs: Promise<Blob | HeldFile | null>[] = []
  const startUpTo = (end: number) => {
    for (let i = blobs.length; i < Math.min(end, pending.length); i++) {
      const { bytes } = pending[i]
      blobs.push(typeof bytes === 'string' ? fetchBytes(bytes) : Promise.resolve(bytes))
    }
  }
  const out: IncomingFile[] = []
  for (let i = 0; i < pending.length; i++) {
    startUpTo(i + 1 + FETCH_AHEAD)
    const bytes = await blobs[i]
    if (!bytes) continue
    const { name, type, sourcePath } = pending[i]
    out.push({ file: bytes instanceof Blob ? new File([bytes], name, { type }) : bytes, sourcePath })
  }
  return out
}

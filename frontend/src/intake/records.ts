// Loaded-file records from the host turned into in-memory files.
import { forgetRefs, rememberHostRef } from '../bridge/enginePool'
import { decodeBase64 } from '../lib/nativeBase64'

/** A file entering the batch, with the path it came from ("" when it has none). */
export interface IncomingFile {
  file: File
  sourcePath: string
}

/**
 * The host gives a file's bytes either as base64 `content` or, for loaded files, as an
 * app:// `url` that answers them once as binary.
 */
export interface FileRecord {
  id?: unknown
  name?: unknown
  mimeType?: unknown
  content?: unknown
  url?: unknown
  ref?: unknown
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
  bytes: Blob | string
  ref: number
}

/**
 * Records without a name or bytes are skipped, and so are those whose bytes can no longer be
 * fetched, like a file that could not be read. Content that is not base64 fails the whole
 * list, so that nothing of a broken answer is added. Files come in record order.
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
    if (url) {
      const ref = Number(r.ref)
      pending.push({ name, type, sourcePath, bytes: url, ref: Number.isSafeInteger(ref) ? ref : 0 })
      continue
    }
    if (content == null || content === '') continue
    const base64 = String(content)
    pending.push({ name, type, sourcePath, bytes: new Blob([decodeBase64(base64)]), ref: 0 })
    decoded += base64.length
    if (decoded >= SLICE_CHARS) {
      decoded = 0
      await nextTask()
    }
  }

  const blobs: Promise<Blob | null>[] = []
  const startUpTo = (end: number) => {
    for (let i = blobs.length; i < Math.min(end, pending.length); i++) {
      const { bytes } = pending[i]
      blobs.push(typeof bytes === 'string' ? fetchBytes(bytes) : Promise.resolve(bytes))
    }
  }
  const out: IncomingFile[] = []
  for (let i = 0; i < pending.length; i++) {
    startUpTo(i + 1 + FETCH_AHEAD)
    const blob = await blobs[i]
    if (!blob) {
      forgetRefs([pending[i].ref])
      continue
    }
    const { name, type, sourcePath, ref } = pending[i]
    const file = new File([blob], name, { type })
    rememberHostRef(file, ref)
    out.push({ file, sourcePath })
  }
  return out
}

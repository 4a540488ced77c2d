// File records from the host turned into the batch's sources.
import type { HeldFile, SourceFile } from '../lib/sourceFile'

/** A file entering the batch, with the path it came from ("" when it has none). */
export interface IncomingFile {
  file: SourceFile
  sourcePath: string
}

/**
 * The host gives a file's bytes at an app:// `url`. A loaded file also has a `ref` and its `size`:
 * the host holds it, and its address answers until released. Without a ref the address answers
 * once (pasted image data).
 */
export interface FileRecord {
  id?: unknown
  name?: unknown
  mimeType?: unknown
  url?: unknown
  ref?: unknown
  size?: unknown
}

const text = (v: unknown) => (v == null ? '' : String(v))

/** Fetches running ahead of the one awaited; each answers one file. */
export const FETCH_AHEAD = 8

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
  bytes: string | HeldFile
}

const heldRef = (r: FileRecord): number => {
  const ref = Number(r.ref)
  return Number.isSafeInteger(ref) && ref > 0 ? ref : 0
}

/**
 * Records without a name or an address are skipped, and so are those whose bytes can no longer
 * be fetched, like a file that could not be read. Files come in record order. Held files are not
 * fetched: a drop of 500 photos lists at once.
 */
export async function recordsToFiles(
  records: readonly FileRecord[] | null | undefined,
): Promise<IncomingFile[]> {
  const pending: Pending[] = []
  for (const r of records ?? []) {
    const name = text(r?.name)
    const url = text(r?.url)
    if (!name || !url) continue
    const type = text(r.mimeType) || 'application/octet-stream'
    const sourcePath = text(r.id)
    const ref = heldRef(r)
    if (ref) {
      const size = Number(r.size)
      const held: HeldFile = { name, type, size: Number.isSafeInteger(size) && size > 0 ? size : 0, url, ref }
      pending.push({ name, type, sourcePath, bytes: held })
      continue
    }
    pending.push({ name, type, sourcePath, bytes: url })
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

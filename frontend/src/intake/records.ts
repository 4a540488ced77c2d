// Loaded-file records from the host turned into in-memory files.
import { decodeBase64 } from '../lib/nativeBase64'

/** A file entering the batch, with the path it came from ("" when it has none). */
export interface IncomingFile {
  file: File
  sourcePath: string
}

export interface FileRecord {
  id?: unknown
  name?: unknown
  mimeType?: unknown
  content?: unknown
}

const text = (v: unknown) => (v == null ? '' : String(v))

/** Base64 characters decoded between two breaks, so that the view keeps drawing. */
const SLICE_CHARS = 8 << 20
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

/**
 * Records without a name or content are skipped; content that is not base64 fails the
 * whole list, so that nothing of a broken answer is added.
 */
export async function recordsToFiles(
  records: readonly FileRecord[] | null | undefined,
): Promise<IncomingFile[]> {
  const out: IncomingFile[] = []
  let decoded = 0
  for (const r of records ?? []) {
    const name = text(r?.name)
    const content = r?.content
    if (!name || content == null || content === '') continue
    const base64 = String(content)
    const bytes = decodeBase64(base64)
    const type = text(r.mimeType) || 'application/octet-stream'
    out.push({ file: new File([bytes], name, { type }), sourcePath: text(r.id) })
    decoded += base64.length
    if (decoded >= SLICE_CHARS) {
      decoded = 0
      await nextTask()
    }
  }
  return out
}

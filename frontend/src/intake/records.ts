// Loaded-file records from the host turned into in-memory files.
import { base64ToBytes } from '../lib/base64'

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

/**
 * Records without a name or content are skipped; content that is not base64 fails the
 * whole list, so that nothing of a broken answer is added.
 */
export function recordsToFiles(records: readonly FileRecord[] | null | undefined): IncomingFile[] {
  const out: IncomingFile[] = []
  for (const r of records ?? []) {
    const name = text(r?.name)
    const content = r?.content
    if (!name || content == null || content === '') continue
    const bytes = base64ToBytes(String(content))
    const type = text(r.mimeType) || 'application/octet-stream'
    out.push({ file: new File([bytes], name, { type }), sourcePath: text(r.id) })
  }
  return out
}

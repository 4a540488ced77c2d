// Paste rules: files copied in a file manager come first; otherwise image data, such
// as a screenshot, enters as a file named by the moment it was pasted.
import type { ClipboardPaste } from '../bridge/types'
import { t } from '../i18n'
import type { SourceFile } from '../lib/sourceFile'
import { recordsToFiles } from './records'

const EXTENSIONS: Record<string, string> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/svg+xml': 'svg',
}

const pad = (n: number) => String(n).padStart(2, '0')

/** "截图 2026-12-15 10-07-08.png" for PNG data pasted at that local time, in the language of the moment. */
export function screenshotName(at: Date, mimeType: string): string {
  const day = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`
  const time = `${pad(at.getHours())}-${pad(at.getMinutes())}-${pad(at.getSeconds())}`
  const type = mimeType.toLowerCase()
  // Other types keep their own extension, which the name filter then turns away.
  const ext = EXTENSIONS[type] ?? type.slice('image/'.length).replace(/\+.*$/, '')
  return t('paste.screenshotName', { day, time, ext })
}

/** The files a paste adds; pasted files carry no source path. */
export async function pastedFiles(
  answer: ClipboardPaste | null | undefined,
  at: Date,
): Promise<SourceFile[]> {
  const files = (await recordsToFiles(answer?.files ?? [])).map((f) => f.file)
  if (files.length > 0) return files
  const images = (answer?.images ?? [])
    .map((img) => ({ type: String(img?.mimeType ?? ''), url: img?.url }))
    .filter(({ type }) => type.toLowerCase().startsWith('image/'))
    .map(({ type, url }) => ({ name: screenshotName(at, type), mimeType: type, url }))
  return (await recordsToFiles(images)).map((f) => f.file)
}

/** Pasting text into an entry field must keep working, so only other pastes are taken over. */
export function offersPlainText(e: ClipboardEvent): boolean {
  return Array.from(e.clipboardData?.types ?? []).includes('text/plain')
}

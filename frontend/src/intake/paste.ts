// Paste rules: files copied in a file manager come first; otherwise image data, such
// as a screenshot, enters as a file named by the moment it was pasted.
import type { ClipboardPaste } from '../bridge/types'
import { decodeBase64 } from '../lib/nativeBase64'
import { recordsToFiles } from './records'

const EXTENSIONS: Record<string, string> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/svg+xml': 'svg',
}

const pad = (n: number) => String(n).padStart(2, '0')

/** "截图 2026-12-15 10-07-08.png" for PNG data pasted at that local time. */
export function screenshotName(at: Date, mimeType: string): string {
  const day = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`
  const time = `${pad(at.getHours())}-${pad(at.getMinutes())}-${pad(at.getSeconds())}`
  const type = mimeType.toLowerCase()
  // Other types keep their own extension, which the name filter then turns away.
  const ext = EXTENSIONS[type] ?? type.slice('image/'.length).replace(/\+.*$/, '')
  return `截图 ${day} ${time}.${ext}`
}

/** The files a paste adds; pasted files carry no source path. Bad base64 throws. */
export async function pastedFiles(
  answer: ClipboardPaste | null | undefined,
  at: Date,
): Promise<File[]> {
  const files = (await recordsToFiles(answer?.files ?? [])).map((f) => f.file)
  if (files.length > 0) return files
  const images: File[] = []
  for (const img of answer?.images ?? []) {
    const type = String(img?.mimeType ?? '')
    if (!type.toLowerCase().startsWith('image/') || !img.content) continue
    images.push(new File([decodeBase64(img.content)], screenshotName(at, type), { type }))
  }
  return images
}

/** Pasting text into an entry field must keep working, so only other pastes are taken over. */
export function offersPlainText(e: ClipboardEvent): boolean {
  return Array.from(e.clipboardData?.types ?? []).includes('text/plain')
}

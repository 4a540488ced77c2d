// Records that cross the bridge, keyed exactly as the host reads and writes them.

/** A loaded file: bytes as base64 `content`, or behind an app:// `url` fetched once. */
export interface LoadedFile {
  id: string
  name: string
  mimeType: string
  content?: string
  url?: string
}

export interface CompressedFile {
  filename: string
  content: string
}

export interface OverwriteFile {
  path: string
  content: string
}

export interface UpdateCheckResult {
  hasUpdate: boolean
  latestVersion: string
  forceUpdate: boolean
  changelog: string
  downloadUrl: string
  sha256: string
  publishedAt: string
  message: string
}

/** Pasted files and image data; the bytes wait at app:// addresses, fetched once each. */
export interface ClipboardPaste {
  files: { name: string; mimeType: string; url: string }[] | null
  images: { mimeType: string; url: string }[] | null
}

export interface Size {
  width: number
  height: number
}

export interface CropRegion {
  x: number
  y: number
  width: number
  height: number
}

export interface ProcessOps {
  crop?: { enabled: boolean; region: CropRegion | null }
  resize?: { width: number | null; height: number | null }
  compress?: { enabled: boolean; jpgQuality?: number | null; gifColors?: number }
}

/** An image as the host's ProcessImage takes it: bytes as base64. */
export interface WireImageFile {
  name: string
  mimeType: string
  content: string
}

export interface WireProcessResult {
  filename: string
  mimeType: string
  width: number
  height: number
  content: string
}

export interface FileDropReport {
  x: number
  y: number
  paths: string[]
}

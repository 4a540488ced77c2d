// Records that cross the bridge, keyed exactly as the host reads and writes them.
import type { Language, LanguageSetting } from '../i18n'

/**
 * A loaded file: its bytes behind an app:// `url`; `ref` names the same bytes held by the host,
 * for processing by reference.
 */
export interface InvoiceFileData {
  id: string
  name: string
  mimeType: string
  url?: string
  ref?: number
}

/** A result's bytes as a save sends them: by reference to what the host holds, or as base64. */
export type SavedBytes = { ref: number } | { content: string }

/**
 * `source` is the id the item's file was loaded with ("" or absent for pasted bytes): with kept
 * folders the host places the file below the export folder as it lay below the folder it came in.
 */
export type CompressedFile = { filename: string; source?: string } & SavedBytes

/** `filename` is the result's name: with another extension than `path`, the host writes it
 * beside the source instead of over it. */
export type OverwriteFile = { path: string; filename: string } & SavedBytes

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
  compress?: {
    enabled: boolean
    jpgQuality?: number | null
    gifColors?: number
    pngQuality?: number
    /** Longest side in pixels; 0 is off. */
    maxEdge?: number
    keepMetadata?: boolean
    outputFormat?: OutputFormat
    webpQuality?: number
    avifQuality?: number
  }
}

/** An image as ProcessImage and MakeThumbnail take it: by `ref` to bytes the host holds, or as base64. */
export type WireImageFile =
  | { name: string; mimeType: string; ref: number }
  | { name: string; mimeType: string; content: string }

/** The output, held by the host under `ref` and answered at `url` until released. */
export interface WireProcessResult {
  filename: string
  mimeType: string
  width: number
  height: number
  size?: number
  url: string
  ref: number
  /** The compress step shrank the picture to its longest side: the result stands, never the source. */
  scaled?: boolean
}

/** The shown size of an image and its small PNG copy behind `url`. */
export interface WireThumbnail {
  width: number
  height: number
  url: string
}

export interface FileDropReport {
  x: number
  y: number
  paths: string[]
}

/** The user's settings, as the host keeps them in settings.json. */
export interface Settings {
  jpegQuality: number
  pngQuality: number
  gifColors: number
  /** Longest side in pixels; 0 leaves the size alone. */
  maxEdge: number
  keepMetadata: boolean
  keepFolders: boolean
  /** Absolute path; "" is the download folder below the working directory. */
  exportFolder: string
  trashOriginals: boolean
  minSaving: number
  /** What JPEG and PNG results are written as. */
  outputFormat: OutputFormat
  webpQuality: number
  avifQuality: number
  /** "auto" follows the system's language. */
  language: LanguageSetting
}

export type OutputFormat = 'keep' | 'webp' | 'avif'

/** The settings as loaded, and what was wrong with the file ("" when nothing). */
export interface LoadedSettings {
  settings: Settings
  problem: string
  /** The language "auto" stands for, from the system's locale variables. */
  systemLanguage: Language
}

// The part of the settings that decides an image's compression, as an item keeps it from the
// moment it was queued, and the engine ops made of it.
import type { ProcessOps } from '../../bridge/types'
import type { FormatClass } from '../../lib/imageName'
import { NUMBER_RANGES, type Settings } from '../../lib/settings'

export type CompressSettings = Readonly<
  Pick<
    Settings,
    | 'jpegQuality'
    | 'pngQuality'
    | 'gifColors'
    | 'maxEdge'
    | 'keepMetadata'
    | 'minSaving'
    | 'outputFormat'
    | 'webpQuality'
    | 'avifQuality'
  >
>

export function compressSettingsOf(s: Readonly<Settings>): CompressSettings {
  return Object.freeze({
    jpegQuality: s.jpegQuality,
    pngQuality: s.pngQuality,
    gifColors: s.gifColors,
    maxEdge: s.maxEdge,
    keepMetadata: s.keepMetadata,
    minSaving: s.minSaving,
    outputFormat: s.outputFormat,
    webpQuality: s.webpQuality,
    avifQuality: s.avifQuality,
  })
}

export type QualityKey = 'jpegQuality' | 'pngQuality' | 'gifColors' | 'webpQuality' | 'avifQuality'

/** The setting an image's own quality stands in for while it keeps its format; an SVG has none. */
export const OWN_QUALITY_KEY: Readonly<Record<FormatClass, QualityKey | null>> = {
  jpg: 'jpegQuality',
  png: 'pngQuality',
  gif: 'gifColors',
  svg: null,
}

/** The setting an image's own quality stands in for: that of the format its result takes. */
export function ownQualityKey(cls: FormatClass, s: CompressSettings): QualityKey | null {
  if (!converts(cls) || s.outputFormat === 'keep') return OWN_QUALITY_KEY[cls]
  return s.outputFormat === 'webp' ? 'webpQuality' : 'avifQuality'
}

export function ownQualityRange(cls: FormatClass, s: CompressSettings): { min: number; max: number } | null {
  const key = ownQualityKey(cls, s)
  return key && { min: NUMBER_RANGES[key].min, max: NUMBER_RANGES[key].max }
}

/** What changes the output of each class in its own format; minSaving decides whether the
 * source is kept. */
const AFFECTS: Readonly<Record<FormatClass, readonly (keyof CompressSettings)[]>> = {
  jpg: ['jpegQuality', 'maxEdge', 'keepMetadata', 'minSaving'],
  png: ['pngQuality', 'maxEdge', 'minSaving'],
  gif: ['gifColors', 'maxEdge', 'minSaving'],
  svg: ['minSaving'],
}

/** What else changes the output of a JPEG or PNG written as WebP or AVIF. An animated PNG keeps
 * its format, so the PNG keys still count. */
const AFFECTS_CONVERTED: Readonly<Record<'webp' | 'avif', readonly (keyof CompressSettings)[]>> = {
  webp: ['webpQuality', 'maxEdge', 'keepMetadata', 'minSaving'],
  avif: ['avifQuality', 'maxEdge', 'keepMetadata', 'minSaving'],
}

/** Whether the output format applies to the class: GIF and SVG always keep theirs. */
function converts(cls: FormatClass): boolean {
  return cls === 'jpg' || cls === 'png'
}

/** The settings an image of class `cls` is compressed with: its own quality, when it has one,
 * in place of the setting, within that setting's range (it may have been set for another
 * output format). */
export function effectiveSettings(s: CompressSettings, cls: FormatClass, own: number | null): CompressSettings {
  const key = ownQualityKey(cls, s)
  if (!key || own === null) return s
  const { min, max } = NUMBER_RANGES[key]
  return { ...s, [key]: Math.min(max, Math.max(min, own)) }
}

/** Whether an image compressed with `a` would come out as with `b`. */
export function sameCompression(cls: FormatClass, a: CompressSettings, b: CompressSettings, own: number | null): boolean {
  const x = effectiveSettings(a, cls, own)
  const y = effectiveSettings(b, cls, own)
  if (converts(cls) && x.outputFormat !== y.outputFormat) return false
  const keys =
    !converts(cls) || x.outputFormat === 'keep'
      ? AFFECTS[cls]
      : [...(cls === 'png' ? AFFECTS.png : []), ...AFFECTS_CONVERTED[x.outputFormat]]
  return keys.every((k) => x[k] === y[k])
}

export function compressOps(s: CompressSettings, cls: FormatClass, own: number | null): ProcessOps {
  const e = effectiveSettings(s, cls, own)
  return {
    compress: {
      enabled: true,
      jpgQuality: e.jpegQuality,
      pngQuality: e.pngQuality,
      gifColors: e.gifColors,
      maxEdge: e.maxEdge,
      keepMetadata: e.keepMetadata,
      outputFormat: e.outputFormat,
      webpQuality: e.webpQuality,
      avifQuality: e.avifQuality,
    },
    resize: { width: null, height: null },
    crop: { enabled: false, region: null },
  }
}

// The part of the settings that decides an image's compression, as an item keeps it from the
// moment it was queued, and the engine ops made of it.
import type { ProcessOps } from '../../bridge/types'
import type { FormatClass } from '../../lib/imageName'
import { NUMBER_RANGES, type Settings } from '../../lib/settings'

export type CompressSettings = Readonly<
  Pick<Settings, 'jpegQuality' | 'pngQuality' | 'gifColors' | 'maxEdge' | 'keepMetadata' | 'minSaving'>
>

export function compressSettingsOf(s: Readonly<Settings>): CompressSettings {
  return Object.freeze({
    jpegQuality: s.jpegQuality,
    pngQuality: s.pngQuality,
    gifColors: s.gifColors,
    maxEdge: s.maxEdge,
    keepMetadata: s.keepMetadata,
    minSaving: s.minSaving,
  })
}

export type QualityKey = 'jpegQuality' | 'pngQuality' | 'gifColors'

/** The setting an image's own quality stands in for; an SVG has none. */
export const OWN_QUALITY_KEY: Readonly<Record<FormatClass, QualityKey | null>> = {
  jpg: 'jpegQuality',
  png: 'pngQuality',
  gif: 'gifColors',
  svg: null,
}

export function ownQualityRange(cls: FormatClass): { min: number; max: number } | null {
  const key = OWN_QUALITY_KEY[cls]
  return key && { min: NUMBER_RANGES[key].min, max: NUMBER_RANGES[key].max }
}

/** What changes the output of each class; minSaving decides whether the source is kept. */
const AFFECTS: Readonly<Record<FormatClass, readonly (keyof CompressSettings)[]>> = {
  jpg: ['jpegQuality', 'maxEdge', 'keepMetadata', 'minSaving'],
  png: ['pngQuality', 'maxEdge', 'minSaving'],
  gif: ['gifColors', 'maxEdge', 'minSaving'],
  svg: ['minSaving'],
}

/** The settings an image of class `cls` is compressed with: its own quality, when it has one,
 * in place of the setting. */
export function effectiveSettings(s: CompressSettings, cls: FormatClass, own: number | null): CompressSettings {
  const key = OWN_QUALITY_KEY[cls]
  return key && own !== null ? { ...s, [key]: own } : s
}

/** Whether an image compressed with `a` would come out as with `b`. */
export function sameCompression(cls: FormatClass, a: CompressSettings, b: CompressSettings, own: number | null): boolean {
  const x = effectiveSettings(a, cls, own)
  const y = effectiveSettings(b, cls, own)
  return AFFECTS[cls].every((k) => x[k] === y[k])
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
    },
    resize: { width: null, height: null },
    crop: { enabled: false, region: null },
  }
}

// The user's settings as the host keeps them in settings.json: their defaults, their ranges and
// the texts the settings panel shows for a value out of range. The host checks them again.
import type { OutputFormat, Settings } from '../bridge/types'
import { languageSettingOf, t } from '../i18n'

export type { OutputFormat, Settings }

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  jpegQuality: 70,
  pngQuality: 100,
  gifColors: 256,
  maxEdge: 0,
  keepMetadata: false,
  keepFolders: false,
  exportFolder: '',
  trashOriginals: false,
  minSaving: 0,
  outputFormat: 'keep',
  webpQuality: 75,
  avifQuality: 60,
  language: 'auto',
})

export const OUTPUT_FORMATS: readonly OutputFormat[] = ['keep', 'webp', 'avif']

const isOutputFormat = (value: unknown): value is OutputFormat => OUTPUT_FORMATS.includes(value as OutputFormat)

export type NumberSetting = 'jpegQuality' | 'pngQuality' | 'gifColors' | 'maxEdge' | 'minSaving' | 'webpQuality' | 'avifQuality'

export interface NumberRange {
  min: number
  max: number
  /** 0 is allowed besides min..max: it switches the setting off. */
  zeroIsOff?: boolean
}

export const NUMBER_RANGES: Readonly<Record<NumberSetting, NumberRange>> = {
  jpegQuality: { min: 1, max: 100 },
  pngQuality: { min: 0, max: 100 },
  gifColors: { min: 2, max: 256 },
  maxEdge: { min: 16, max: 65535, zeroIsOff: true },
  minSaving: { min: 0, max: 99 },
  webpQuality: { min: 0, max: 100 },
  avifQuality: { min: 0, max: 100 },
}

export function inRange(range: NumberRange, value: number): boolean {
  return Number.isInteger(value) && ((range.zeroIsOff === true && value === 0) || (value >= range.min && value <= range.max))
}

/** The whole number typed in a field, or null when the text is not one. */
export function typedInteger(text: string): number | null {
  const t = text.trim()
  return /^\d{1,6}$/.test(t) ? Number(t) : null
}

/** What is wrong with a typed value, "" when nothing is. */
export function numberProblem(key: NumberSetting, text: string): string {
  const range = NUMBER_RANGES[key]
  const value = typedInteger(text)
  if (value !== null && inRange(range, value)) return ''
  return t(range.zeroIsOff ? 'settings.numberOrOff' : 'settings.number', { min: range.min, max: range.max })
}

export function folderProblem(text: string): string {
  return text === '' || text.startsWith('/') ? '' : t('settings.folder')
}

/** Settings as the host answered them; a key missing or of the wrong kind takes its value in
 * `fallback`. */
export function readSettings(answer: unknown, fallback: Readonly<Settings> = DEFAULT_SETTINGS): Settings {
  const raw = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>
  const out: Settings = { ...fallback }
  for (const key of Object.keys(DEFAULT_SETTINGS) as (keyof Settings)[]) {
    const value = raw[key]
    if (key === 'outputFormat' && !isOutputFormat(value)) continue
    if (typeof value === typeof DEFAULT_SETTINGS[key]) (out as unknown as Record<string, unknown>)[key] = value
  }
  out.language = languageSettingOf(out.language)
  return out
}

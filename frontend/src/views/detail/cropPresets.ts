// Ratio presets, the proposed first selection, and what an apply sends.
import type { CropRegion } from '../../bridge/types'
import { t } from '../../i18n'

export interface RatioPreset {
  label: string
  ratioW: number
  ratioH: number
}

/** No fixed ratio; its label is a word, read in the language of the moment. */
export const FREE_RATIO: RatioPreset = {
  get label() {
    return t('detail.freeRatio')
  },
  ratioW: 0,
  ratioH: 0,
}

export const RATIO_PRESETS: readonly RatioPreset[] = [
  FREE_RATIO,
  { label: '1:1', ratioW: 1, ratioH: 1 },
  { label: '4:3', ratioW: 4, ratioH: 3 },
  { label: '16:9', ratioW: 16, ratioH: 9 },
  { label: '9:16', ratioW: 9, ratioH: 16 },
]

/** The largest rectangle of the preset's ratio centred in a W × H image; null for "free". */
export function presetSelection(preset: RatioPreset, W: number, H: number): CropRegion | null {
  if (preset.ratioW <= 0 || preset.ratioH <= 0 || !(W > 0)) return null
  let w = W
  let h = (W * preset.ratioH) / preset.ratioW
  if (h > H) {
    h = H
    w = (H * preset.ratioW) / preset.ratioH
  }
  return { x: Math.round((W - w) / 2), y: Math.round((H - h) / 2), width: Math.round(w), height: Math.round(h) }
}

/** The centred 80 percent proposed when the editor first opens. */
export function initialSelection(W: number, H: number): CropRegion {
  return { x: Math.round(0.1 * W), y: Math.round(0.1 * H), width: Math.round(0.8 * W), height: Math.round(0.8 * H) }
}

export function isValidSelection(r: CropRegion | null): r is CropRegion {
  return r != null && r.width > 1 && r.height > 1
}

/** Values go as they stand: a corner drag may leave fractions, which the engine rounds. */
export function cropRequest(r: CropRegion) {
  return { crop: { enabled: true, region: { x: r.x, y: r.y, width: r.width, height: r.height } } }
}

// The sizes the engine will produce, computed the way the engine computes them, so
// that what the dialog shows is what the user gets. Both sides are tested against
// tests/fixtures/shared_rules/crop_resize_boxes.json.
import type { CropRegion } from '../../bridge/types'

/**
 * The rectangle a crop keeps: the region rounded (halves towards +infinity, which is
 * Math.round), moved inside the image and trimmed. Null where the engine refuses.
 */
export function keptCropBox(W: number, H: number, region: CropRegion): CropRegion | null {
  const x = Math.round(region.x)
  const y = Math.round(region.y)
  const width = Math.round(region.width)
  const height = Math.round(region.height)
  if (![x, y, width, height].every(Number.isFinite) || width <= 0 || height <= 0) return null
  if (!(W > 0 && H > 0)) return null
  const cx = Math.max(0, Math.min(x, W - 1))
  const cy = Math.max(0, Math.min(y, H - 1))
  return { x: cx, y: cy, width: Math.min(width, W - cx), height: Math.min(height, H - cy) }
}

export interface ResizeRequest {
  width: number | null
  height: number | null
}

function side(v: number): number | null {
  const s = Math.ceil(v)
  return Number.isFinite(s) && s >= 1 ? s : null
}

/**
 * The size a resize gives: both values exactly, or one value with the aspect ratio
 * kept, rounded up with the multiplication before the division. Null where the
 * engine would refuse or skip the step.
 */
export function resizeTarget(W: number, H: number, req: ResizeRequest): { width: number; height: number } | null {
  const tw = Number(req.width ?? 0)
  const th = Number(req.height ?? 0)
  let width: number | null
  let height: number | null
  if (tw > 0 && th > 0) {
    width = side(tw)
    height = side(th)
  } else if (tw > 0) {
    width = side(tw)
    height = side((tw * H) / W)
  } else if (th > 0) {
    width = side((th * W) / H)
    height = side(th)
  } else {
    return null
  }
  return width != null && height != null ? { width, height } : null
}

// Zoom, pan and divider arithmetic of the compare area. Image point (u, v) shows at
// (tx + u * scale, ty + v * scale) in area pixels.

export interface ViewTransform {
  scale: number
  tx: number
  ty: number
}

export const ZOOM_STEP = 1.15
export const MAX_ZOOM = 10
/** Slack when deciding that the view is still at its fit scale. */
const AT_FIT = 0.001

export function clampPercent(p: number): number {
  return Math.max(0, Math.min(100, p))
}

/** The whole image inside an Aw × Ah area, centred; small images are enlarged. */
export function fitTransform(Aw: number, Ah: number, W: number, H: number): ViewTransform | null {
  if (!(W > 0 && H > 0 && Aw > 0 && Ah > 0)) return null
  const scale = Math.min(Aw / W, Ah / H)
  return { scale, tx: (Aw - W * scale) / 2, ty: (Ah - H * scale) / 2 }
}

/** Divider position in percent of the image width for a pointer at area x. */
export function dividerPercent(x: number, view: ViewTransform, W: number): number {
  return clampPercent(((x - view.tx) / (W * view.scale)) * 100)
}

/** The divider's x in area pixels. */
export function dividerX(percent: number, view: ViewTransform, W: number): number {
  return view.tx + (percent / 100) * W * view.scale
}

export type WheelOutcome = { fit: true } | { fit: false; view: ViewTransform; comparePos: number }

/**
 * One wheel step at (mx, my): towards the user at the fit scale refits; otherwise
 * zooms around the pointer between the fit scale f and ten times it.
 */
export function wheelStep(view: ViewTransform, f: number, mx: number, my: number, deltaY: number, W: number): WheelOutcome {
  if (view.scale <= f + AT_FIT && deltaY > 0) return { fit: true }
  const u = (mx - view.tx) / view.scale
  const v = (my - view.ty) / view.scale
  const factor = deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP
  const scale = Math.max(f, Math.min(MAX_ZOOM * f, view.scale * factor))
  return {
    fit: false,
    view: { scale, tx: mx - u * scale, ty: my - v * scale },
    comparePos: clampPercent((u / W) * 100),
  }
}

export interface PanStart {
  px: number
  py: number
  tx: number
  ty: number
}

/** Offset while panning: the offset at the press plus the pointer's travel; no bounds. */
export function panTo(start: PanStart, px: number, py: number): { tx: number; ty: number } {
  return { tx: start.tx + (px - start.px), ty: start.ty + (py - start.py) }
}

// Where the fitted source sits on the crop stage, and the mapping between
// stage points and source pixels.

export interface Point {
  x: number
  y: number
}

export interface ImageBox {
  left: number
  top: number
  /** Display factor: stage pixels per source pixel. */
  s: number
}

/** The source fitted inside the stage and centred; null while either size is unknown. */
export function fitImageBox(stageW: number, stageH: number, W: number, H: number): ImageBox | null {
  if (!(W > 0 && H > 0 && stageW > 0 && stageH > 0)) return null
  const s = Math.min(stageW / W, stageH / H)
  return { left: (stageW - W * s) / 2, top: (stageH - H * s) / 2, s }
}

export function stageToSource(p: Point, box: ImageBox): Point {
  return { x: (p.x - box.left) / box.s, y: (p.y - box.top) / box.s }
}

export function sourceToStage(p: Point, box: ImageBox): Point {
  return { x: box.left + p.x * box.s, y: box.top + p.y * box.s }
}

/** The size label's height on the stage, and its gap to the selection. */
export const SIZE_LABEL_HEIGHT = 20
const LABEL_GAP = 6

/**
 * Where the size label's top sits relative to the selection's top edge on the stage: 26 px
 * above it, or just inside it when the stage, which clips, leaves no room above.
 */
export function sizeLabelOffset(selectionTop: number): number {
  const above = -(SIZE_LABEL_HEIGHT + LABEL_GAP)
  return selectionTop + above >= 0 ? above : LABEL_GAP
}

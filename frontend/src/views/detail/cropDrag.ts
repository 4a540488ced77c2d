// The crop editor's drags, in source pixels. Math.round rounds halves towards
// +infinity, as the engine does, so the editor and the engine agree.
import type { CropRegion } from '../../bridge/types'
import type { Point } from './stageMap'

export type Corner = 'nw' | 'ne' | 'sw' | 'se'

export type Drag =
  | { mode: 'draw'; start: Point }
  | { mode: 'move'; offset: Point; from: CropRegion }
  | { mode: Corner; from: CropRegion }

/** What the press landed on: a corner handle, the drawn rectangle, or the bare stage. */
export type PressTarget = { corner: Corner } | 'rect' | 'stage'

export function containsPoint(r: CropRegion, p: Point): boolean {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height
}

/**
 * Starts a drag for a press at p. A press on the bare stage inside the selection is a
 * move too; outside it a new 0 × 0 selection starts at the point.
 */
export function beginDrag(target: PressTarget, selection: CropRegion | null, p: Point): { drag: Drag; selection: CropRegion } {
  if (selection && typeof target === 'object') {
    return { drag: { mode: target.corner, from: { ...selection } }, selection }
  }
  if (selection && (target === 'rect' || containsPoint(selection, p))) {
    const offset = { x: p.x - selection.x, y: p.y - selection.y }
    return { drag: { mode: 'move', offset, from: { ...selection } }, selection }
  }
  return { drag: { mode: 'draw', start: { ...p } }, selection: { x: p.x, y: p.y, width: 0, height: 0 } }
}

/** The selection for the current point q, before clamping. */
export function dragTo(drag: Drag, q: Point): CropRegion {
  switch (drag.mode) {
    case 'draw': {
      const s = drag.start
      return {
        x: Math.round(Math.min(s.x, q.x)),
        y: Math.round(Math.min(s.y, q.y)),
        width: Math.round(Math.abs(q.x - s.x)),
        height: Math.round(Math.abs(q.y - s.y)),
      }
    }
    case 'move':
      return {
        x: Math.round(q.x - drag.offset.x),
        y: Math.round(q.y - drag.offset.y),
        width: drag.from.width,
        height: drag.from.height,
      }
    default: {
      // The opposite corner stays put; passing it flips the rectangle.
      const r = drag.from
      const fx = drag.mode.includes('w') ? r.x + r.width : r.x
      const fy = drag.mode.includes('n') ? r.y + r.height : r.y
      return { x: Math.min(fx, q.x), y: Math.min(fy, q.y), width: Math.abs(q.x - fx), height: Math.abs(q.y - fy) }
    }
  }
}

/** Keeps the selection inside a W × H image, at least 1 × 1. */
export function clampToImage(r: CropRegion, W: number, H: number): CropRegion {
  const width = Math.max(1, Math.min(r.width, W))
  const height = Math.max(1, Math.min(r.height, H))
  return { x: Math.max(0, Math.min(r.x, W - width)), y: Math.max(0, Math.min(r.y, H - height)), width, height }
}

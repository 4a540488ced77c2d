// Moving the frameless window by its drag region. The move starts only after the
// pointer has travelled a few pixels, so clicks and double-clicks still reach the page.
import { windowStartMove } from './window'

export const DRAG_REGION_ATTR = 'data-drag-region'
export const NO_DRAG_ATTR = 'data-no-drag'
export const MOVE_THRESHOLD_PX = 4

/** Whether a press on this element may move the window. */
export function startsWindowMove(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  if (target.closest(`[${NO_DRAG_ATTR}]`)) return false
  return target.closest(`[${DRAG_REGION_ATTR}]`) !== null
}

export function installDragRegion(
  doc: Document = document,
  startMove: () => Promise<unknown> = windowStartMove,
): () => void {
  let press: { x: number; y: number } | null = null

  const onDown = (e: MouseEvent) => {
    press = e.button === 0 && startsWindowMove(e.target) ? { x: e.clientX, y: e.clientY } : null
  }
  const onMove = (e: MouseEvent) => {
    if (!press) return
    if ((e.buttons & 1) === 0) {
      press = null
      return
    }
    if (Math.hypot(e.clientX - press.x, e.clientY - press.y) < MOVE_THRESHOLD_PX) return
    press = null
    startMove().catch(() => {})
  }
  const onUp = () => {
    press = null
  }

  doc.addEventListener('mousedown', onDown, true)
  doc.addEventListener('mousemove', onMove, true)
  doc.addEventListener('mouseup', onUp, true)
  return () => {
    doc.removeEventListener('mousedown', onDown, true)
    doc.removeEventListener('mousemove', onMove, true)
    doc.removeEventListener('mouseup', onUp, true)
  }
}

// Only the rows near the visible part of the list are rendered: a batch may hold
// hundreds of photos, and each rendered thumbnail is a decoded image.

export const ROW_HEIGHT = 62
export const ROW_GAP = 6
export const ROW_PITCH = ROW_HEIGHT + ROW_GAP
/**
 * The window moves in whole blocks, with one spare block on either side: WebKit repaints
 * the whole list whenever rows come or go, so that should happen seldom while scrolling.
 */
export const BLOCK = 16
/** Rows rendered before the list's height is known. */
export const UNMEASURED_ROWS = 40

export function listHeight(count: number): number {
  return count > 0 ? count * ROW_PITCH - ROW_GAP : 0
}

/** The half-open range of row indices to render. */
export function rowWindow(scrollTop: number, viewport: number, count: number): { start: number; end: number } {
  if (!(viewport > 0)) return { start: 0, end: Math.min(count, UNMEASURED_ROWS) }
  const top = Math.max(0, scrollTop)
  const first = Math.floor(top / ROW_PITCH)
  const last = Math.ceil((top + viewport) / ROW_PITCH)
  const start = Math.max(0, (Math.floor(first / BLOCK) - 1) * BLOCK)
  const end = Math.min(count, (Math.ceil(last / BLOCK) + 1) * BLOCK)
  return { start: Math.min(start, end), end }
}

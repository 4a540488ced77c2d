// Zoom, offset and divider of the compare area, kept for one opening of the dialog.
import { reactive } from 'vue'
import type { ViewTransform } from './compareView'

export interface CompareState extends ViewTransform {
  /** Divider position, percent of the image width. */
  comparePos: number
}

export function createCompareState(): CompareState {
  return reactive({ scale: 1, tx: 0, ty: 0, comparePos: 50 })
}

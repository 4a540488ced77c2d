// Reading the resize bar's two entries.
import type { ResizeRequest } from './engineBoxes'

function read(text: string): number {
  return text.trim() === '' ? NaN : Number(text)
}

/** At least one entry, read as a number, is above 0. */
export function resizeEntriesValid(widthText: string, heightText: string): boolean {
  return read(widthText) > 0 || read(heightText) > 0
}

/** An entry as the request carries it: none when empty, 0 or not a number; negatives pass. */
export function entryValue(text: string): number | null {
  const v = read(text)
  return Number.isNaN(v) || v === 0 ? null : v
}

export function resizeRequest(widthText: string, heightText: string): { resize: ResizeRequest } {
  return { resize: { width: entryValue(widthText), height: entryValue(heightText) } }
}

// The change pill of the dialog's status line. Percentages are rounded on whole
// numbers so that a value half way between two tenths always goes up.

/** Tenths of 100 × part / whole, halves up, for whole numbers with whole > 0. */
function percentTenths(part: number, whole: number): number {
  return Math.floor((2000 * part + whole) / (2 * whole))
}

function tenthsText(t: number): string {
  return `${Math.floor(t / 10)}.${t % 10}`
}

export function changeText(sourceSize: number, newSize: number, keptOriginal: boolean): string {
  if (keptOriginal) return '0%'
  if (sourceSize === 0 || newSize === 0) return ''
  if (newSize >= sourceSize) return `增大 ${tenthsText(percentTenths(newSize - sourceSize, sourceSize))}%`
  return `-${tenthsText(percentTenths(sourceSize - newSize, sourceSize))}%`
}

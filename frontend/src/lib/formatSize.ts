// Size, saving and change texts. One decimal always rounds half way up; the rounding
// works on whole numbers so that values like 1.15 are not lost to binary fractions.
import { t } from '../i18n'

const UNITS = 'KMGTPEZY'

/** round(num / den) with halves going up, for whole num and positive whole den. */
export function roundHalfUp(num: number, den: number): number {
  const a = 2 * num + den
  const b = 2 * den
  let r = a % b
  if (r < 0) r += b
  return (a - r) / b
}

/** A count of tenths as text with exactly one decimal: 427 gives "42.7". */
export function tenthsText(tenths: number): string {
  const sign = tenths < 0 ? '-' : ''
  const a = Math.abs(tenths)
  return `${sign}${Math.floor(a / 10)}.${a % 10}`
}

/** 999 B, 1.0KB, 1000.0KB, 23.0MB: the unit is chosen before rounding. */
export function fmt(bytes: number): string {
  const n = Math.max(0, Math.floor(Number(bytes) || 0))
  if (n < 1000) return `${n} B`
  // Whole-number comparison instead of log(n)/log(1000), which lands just below 3 for 1e9.
  let t = 1
  while (t < UNITS.length && n >= 1000 ** (t + 1)) t++
  return `${tenthsText(roundHalfUp(10 * n, 1000 ** t))}${UNITS[t - 1]}B`
}

/** Tenths of 100 × (1 − part / whole), or null when whole is not above 0. */
function savedTenths(part: number, whole: number): number | null {
  if (!(whole > 0)) return null
  return roundHalfUp(1000 * (whole - part), whole)
}

/** "节省 42.7%" / "42.7% saved", or "" when there is nothing to compare. */
export function savingsText(resultBytes: number, sourceBytes: number): string {
  const tenths = savedTenths(resultBytes, sourceBytes)
  return tenths === null ? '' : t('size.saved', { pct: tenthsText(tenths) })
}

/**
 * "-63.2%" for a smaller result; for one that is not smaller, `grown` ("+" in the list, "增大 " in
 * the detail view) before the growth: "+12.5%".
 */
export function changeText(sourceBytes: number, resultBytes: number, grown = '+'): string {
  if (!(sourceBytes > 0)) return `${grown}0.0%`
  const saved = sourceBytes - resultBytes
  if (saved <= 0) return `${grown}${tenthsText(roundHalfUp(1000 * -saved, sourceBytes))}%`
  return `-${tenthsText(roundHalfUp(1000 * saved, sourceBytes))}%`
}

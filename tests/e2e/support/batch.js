// What the batch list and the toasts show, read from the page. Element text through
// WebKitWebDriver comes back empty, so the texts are read by script.
import { moveTo } from './pointer.js'
import { windowGeometry, xdotool } from './program.js'
import { eventually } from './wait.js'

export const rows = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('.row')].map((r) => ({
    name: r.querySelector('.name').textContent.trim(),
    dims: r.querySelector('.dims').textContent.trim(),
    size: r.querySelector('.size:not(.result)').textContent.trim(),
    result: r.querySelector('.size.result').textContent.trim(),
    badge: r.querySelector('.badge').textContent.trim(),
  }))`)

export const footer = (driver) =>
  driver.executeScript(`const f = document.querySelector('.footer'); return f && f.textContent.replace(/\\s+/g, ' ').trim()`)

export const toasts = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('.toast-host .toast')].map((t) => ({
    type: [...t.classList].find((c) => c !== 'toast'),
    text: t.textContent.trim(),
  }))`)

const FINISHED = new Set(['done', 'error'])
// The failed badge in either language.
const badgeState = (badge) => (badge === '失败' || badge === 'Failed' ? 'error' : /^(?:[+-]\d+\.\d%|0%)$/.test(badge) ? 'done' : badge)

/** Waits until `count` rows show and every one has finished; answers the rows. */
export function finishedRows(driver, count, patience) {
  let last = []
  return eventually(async () => {
    last = await rows(driver)
    return last.length === count && last.every((r) => FINISHED.has(badgeState(r.badge))) && last
  }, () => `${count} finished rows; saw ${JSON.stringify(last)}`, patience)
}

/** Waits for a toast of `type` whose text matches `pattern`; answers its text. */
export function toastMatching(driver, type, pattern) {
  let last = []
  return eventually(async () => {
    last = await toasts(driver)
    const hit = last.find((t) => t.type === type && pattern.test(t.text))
    return hit && hit.text
  }, () => `a ${type} toast matching ${pattern}; saw ${JSON.stringify(last)}`)
}

/** Clicks, with the real pointer, the button whose text is `text`. */
export async function clickButton(program, text) {
  const rect = await program.driver.executeScript(
    `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0])
     if (!b) throw new Error('no button ' + arguments[0])
     const r = b.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]`,
    text,
  )
  await clickAt(program, rect)
}

/** Clicks, with the real pointer, the button titled `title` in the row of `name`. */
export async function clickRowButton(program, name, title) {
  const rect = await program.driver.executeScript(
    `const row = [...document.querySelectorAll('.row')].find((r) => r.querySelector('.name').textContent.trim() === arguments[0])
     if (!row) throw new Error('no row ' + arguments[0])
     const r = row.querySelector('button[title="' + arguments[1] + '"]').getBoundingClientRect()
     return [r.x, r.y, r.width, r.height]`,
    name,
    title,
  )
  await clickAt(program, rect)
}

async function clickAt(program, [x, y, width, height]) {
  const g = await windowGeometry(program.window)
  await moveTo(g.x + x + width / 2, g.y + y + height / 2)
  await xdotool('click', 1)
}

/** The size text the list shows for `n` bytes (one decimal, half way up, units of 1000). */
export function sizeText(n) {
  if (n < 1000) return `${n} B`
  const t = Math.max(1, Math.floor(Math.log(n) / Math.log(1000)))
  const v = n / 1000 ** t
  return `${(Math.floor(v * 10 + 0.5) / 10).toFixed(1)}${'KMGTPEZY'[t - 1]}B`
}

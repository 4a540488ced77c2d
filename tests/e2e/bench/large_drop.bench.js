// Measures a large drop in the real window: 500 photos of about 1 MB each dropped as one
// folder. Prints the time from the drop reaching the page until the list counts all rows,
// and the longest gap between two frames of the page in that time (the view is frozen for
// that long). A measurement, not a test: it asserts nothing about speed.
//   MQDZ_BUILD_DIR=build tests/e2e/run.sh bench/large_drop.bench.js
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'

import { dropFiles } from '../support/drop.js'
import { writePhoto } from '../support/images.js'
import { startProgram } from '../support/program.js'
import { eventually } from '../support/wait.js'

const COUNT = Number(process.env.MQDZ_BENCH_COUNT || 500)
let program
let home

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'mqdz-bench-'))
  const folder = join(home, 'photos')
  mkdirSync(folder)
  const first = join(folder, 'p0000.jpg')
  await writePhoto(first, { width: 1500, height: 1100, quality: 97 })
  for (let i = 1; i < COUNT; i++) copyFileSync(first, join(folder, `p${String(i).padStart(4, '0')}.jpg`))
  console.log(`# ${COUNT} photos of ${statSync(first).size} bytes`)
  program = await startProgram({ cwd: home })
  await eventually(
    () => program.driver.executeScript("return !document.body.textContent.includes('正在加载处理引擎')"),
    'the engines to load',
  )
})

after(async () => {
  await program?.stop()
  rmSync(home, { recursive: true, force: true })
})

test(`drop of ${COUNT} photos`, { timeout: 600000 }, async () => {
  await program.driver.executeScript(`
    const b = (window.__bench = { start: 0, rows: 0, longest: 0, frames: 0 })
    let last = performance.now()
    const frame = (t) => {
      if (window.__lastFileDrop && !b.start) b.start = t
      if (b.start && !b.rows) {
        b.longest = Math.max(b.longest, t - last)
        b.frames++
        const f = document.querySelector('.footer')
        if (f && f.textContent.startsWith(arguments[0] + ' 张')) b.rows = t
      }
      last = t
      if (!b.rows) requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)`, COUNT)
  await dropFiles(program, [join(home, 'photos')])
  const b = await eventually(
    () => program.driver.executeScript('return window.__bench.rows ? window.__bench : null'),
    'all rows to show',
    300000,
  )
  console.log(`# drop to ${COUNT} rows: ${(b.rows - b.start).toFixed(0)} ms; longest frame gap ${b.longest.toFixed(0)} ms over ${b.frames} frames`)
})

// Measures big drops on the real window. A measurement, not a test: it asserts nothing about
// speed or memory and only prints figures.
// 1. A batch of photos (MQDZ_BENCH_PHOTOS, a folder made by bench/photos.sh) dropped as one
//    folder, beside `mqdz-cli compress` on the same folder in the same run: wall time to all
//    done, the ratio, CPU seconds of each process of the program, the peak of the summed
//    resident memory of the program's processes, and the longest stall of the page; in
//    MQDZ_BENCH_ROUNDS rounds (default 2), each the CLI and then the window.
// 2. A drop of many files (MQDZ_BENCH_ROWS, default a folder of 500 copies of one photo): the
//    time from the drop reaching the page until the list counts all rows, and the longest time
//    the page's event loop was stalled meanwhile (the view is frozen for that long).
//   bench/window.sh [build-dir]   (or MQDZ_BUILD_DIR=build tests/e2e/run.sh bench/large_drop.bench.js)
import { spawn } from 'node:child_process'
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs'
import { tmpdir, loadavg } from 'node:os'
import { dirname, join } from 'node:path'
import { after, test } from 'node:test'

import { dropFiles } from '../support/drop.js'
import { writePhoto } from '../support/images.js'
import { enginesLoaded, PROGRAM, startProgram } from '../support/program.js'
import { mb, sampleTree } from './process_tree.js'

const CLI = join(dirname(PROGRAM), 'mqdz-cli')
const home = mkdtempSync(join(tmpdir(), 'mqdz-bench-'))
after(() => rmSync(home, { recursive: true, force: true }))

const load = () => loadavg().map((l) => l.toFixed(2)).join(' ')
const folderBytes = (dir) => readdirSync(dir).reduce((s, n) => s + statSync(join(dir, n)).size, 0)

async function startWindow() {
  const program = await startProgram({ cwd: home })
  await enginesLoaded(program)
  return program
}

// Watches the page from the drop on, until the footer matches `pattern` (a RegExp source)
// without `absent`. A 50 ms timer checks, so an end is seen up to 50 ms late; the longest wait
// between two of its ticks is how long the page could not answer (a frame loop would itself make
// WebKit render each frame).
function watchPage(driver, pattern, absent = '') {
  return driver.executeScript(
    `const b = (window.__bench = { start: 0, end: 0, longest: 0, ticks: 0 })
    const re = new RegExp(arguments[0])
    const absent = arguments[1]
    // The drop's own moment, not the next tick's: a list may be complete within one tick.
    let dropped = 0
    let report = window.__lastFileDrop
    Object.defineProperty(window, '__lastFileDrop', {
      configurable: true,
      get: () => report,
      set: (v) => {
        report = v
        dropped = dropped || performance.now()
      },
    })
    let last = performance.now()
    const timer = setInterval(() => {
      const t = performance.now()
      if (dropped && !b.start) b.start = dropped
      if (b.start) {
        b.longest = Math.max(b.longest, t - last)
        b.ticks++
        const f = document.querySelector('.footer')
        const text = f ? f.textContent.replace(/\\s+/g, ' ').trim() : ''
        if (re.test(text) && !(absent && text.includes(absent))) {
          b.end = t
          clearInterval(timer)
        }
      }
      last = t
    }, 50)`,
    pattern,
    absent,
  )
}

// The page keeps its own times, so a slow look costs no accuracy; a fast one would add the
// driver's script runs to the web process's CPU.
async function waitForPage(driver, what) {
  const until = Date.now() + 1800000
  for (;;) {
    const b = await driver.executeScript('return window.__bench.end ? window.__bench : null')
    if (b) return b
    if (Date.now() > until) throw new Error(`gave up waiting for ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 1000))
  }
}

function runCli(folder, out) {
  return new Promise((resolve, reject) => {
    const timing = join(home, 'cli-time')
    const started = performance.now()
    const child = spawn('/usr/bin/time', ['-f', '%U %S', '-o', timing, CLI, 'compress', folder, '-o', out], {
      stdio: 'ignore',
    })
    const sampler = sampleTree(child.pid)
    child.on('error', reject)
    child.on('exit', (code) => {
      const wall = (performance.now() - started) / 1000
      const tree = sampler.stop()
      if (code !== 0) return reject(new Error(`mqdz-cli compress exited with ${code}`))
      const [user, sys] = readFileSync(timing, 'utf8').trim().split(/\s+/).map(Number)
      resolve({ wall, cpu: user + sys, peakRss: tree.peakRss, peakPss: tree.peakPss })
    })
  })
}

function printRoles(byRole) {
  const order = ['web process', 'network process', 'host', 'engine 0', 'engine 1', 'svg lane']
  const roles = Object.keys(byRole).sort((a, b) => (order.indexOf(a) + 1 || 99) - (order.indexOf(b) + 1 || 99))
  for (const role of roles) {
    const r = byRole[role]
    console.log(`#   ${role.padEnd(16)} CPU ${r.cpu.toFixed(1).padStart(6)} s   peak RSS ${mb(r.peakRss)}, PSS ${mb(r.peakPss)}`)
  }
}

// The machine's own speed drifts by a fifth between minutes (other tenants), more than the gap
// being measured: each round runs the CLI and then the window, and the summary sets the fastest
// of each beside the other, as well as each round's own ratio.
const ROUNDS = Number(process.env.MQDZ_BENCH_ROUNDS || 2)

async function windowRound(photos, count, cliWall) {
  const program = await startWindow()
  try {
    await watchPage(program.driver, `^${count} 张 ?· ?${count} 完成`, '处理中')
    const idle = sampleTree(program.pid).stop()
    console.log(`# window idle before the drop: RSS ${mb(idle.peakRss)}, PSS ${mb(idle.peakPss)}`)
    const sampler = sampleTree(program.pid)
    await dropFiles(program, [photos])
    const page = await waitForPage(program.driver, 'every photo to finish')
    const tree = sampler.stop()
    const wall = (page.end - page.start) / 1000
    const engines = Object.entries(tree.byRole)
      .filter(([role]) => /^engine|svg lane/.test(role))
      .reduce((s, [, r]) => s + r.cpu, 0)
    const web = tree.byRole['web process']?.cpu ?? 0
    console.log(`# window: drop to "${count} 张 · ${count} 完成": ${wall.toFixed(1)} s wall = ${(wall / cliWall).toFixed(2)} × mqdz-cli`)
    console.log(`#   peak of the program's processes together: RSS ${mb(tree.peakRss)}, PSS ${mb(tree.peakPss)}`)
    const parts = Object.entries(tree.atPeakPss).map(([role, pss]) => `${role} ${mb(pss)}`)
    console.log(`#   PSS at that peak: ${parts.join(', ')}`)
    console.log(`#   web process CPU = ${((100 * web) / engines).toFixed(1)} % of the engines' CPU (${engines.toFixed(1)} s)`)
    console.log(`#   longest stall of the page ${page.longest.toFixed(0)} ms (50 ms timer, ${page.ticks} ticks)`)
    printRoles(tree.byRole)
    return { wall, peakPss: tree.peakPss }
  } finally {
    await program.stop()
  }
}

const photos = process.env.MQDZ_BENCH_PHOTOS
test('a batch of photos in the window beside mqdz-cli compress', { skip: !photos && 'MQDZ_BENCH_PHOTOS is not set', timeout: 3600000 }, async () => {
  const names = readdirSync(photos)
  const count = names.length
  console.log(`# ${count} photos, ${mb(folderBytes(photos))}, in ${photos}`)
  const rounds = []
  for (let round = 1; round <= ROUNDS; round++) {
    console.log(`# round ${round} of ${ROUNDS}; load before: ${load()}`)
    const cli = await runCli(photos, join(home, 'cli-out'))
    rmSync(join(home, 'cli-out'), { recursive: true, force: true })
    console.log(`# mqdz-cli compress: ${cli.wall.toFixed(1)} s wall, ${cli.cpu.toFixed(1)} s CPU (all its processes), peak RSS ${mb(cli.peakRss)}, PSS ${mb(cli.peakPss)}`)
    rounds.push({ cli, window: await windowRound(photos, count, cli.wall) })
  }
  console.log(`# load after: ${load()}`)
  const cliBest = Math.min(...rounds.map((r) => r.cli.wall))
  const windowBest = Math.min(...rounds.map((r) => r.window.wall))
  const ratios = rounds.map((r) => (r.window.wall / r.cli.wall).toFixed(2)).join(', ')
  console.log(`# summary: fastest window ${windowBest.toFixed(1)} s, fastest mqdz-cli ${cliBest.toFixed(1)} s = ${(windowBest / cliBest).toFixed(2)} ×; each round: ${ratios} ×`)
  console.log(`# summary: highest peak PSS of the window's processes ${mb(Math.max(...rounds.map((r) => r.window.peakPss)))}`)
})

const ROWS = Number(process.env.MQDZ_BENCH_COUNT || 500)
test(`a drop of ${ROWS} files until every row shows`, { timeout: 1800000 }, async () => {
  let folder = process.env.MQDZ_BENCH_ROWS
  if (!folder) {
    folder = join(home, 'rows')
    mkdirSync(folder)
    const first = join(folder, 'p0000.jpg')
    await writePhoto(first, { width: 1500, height: 1100, quality: 97 })
    for (let i = 1; i < ROWS; i++) copyFileSync(first, join(folder, `p${String(i).padStart(4, '0')}.jpg`))
  }
  const count = readdirSync(folder).length
  console.log(`# ${count} files, ${mb(folderBytes(folder))}, in ${folder}; load ${load()}`)
  const program = await startWindow()
  try {
    await watchPage(program.driver, `^${count} 张`)
    await dropFiles(program, [folder])
    const b = await waitForPage(program.driver, 'all rows to show')
    console.log(`# drop to ${count} rows: ${(b.end - b.start).toFixed(0)} ms (seen at the next 50 ms tick); longest stall of the page ${b.longest.toFixed(0)} ms (50 ms timer)`)
  } finally {
    await program.stop()
  }
})

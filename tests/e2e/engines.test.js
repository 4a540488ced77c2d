// The engines of the real window run confined, and the window gets over an engine killed
// outright: a batch dropped after the kill is all compressed.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { promisify } from 'node:util'

import { finishedRows, rows } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { copyAnimatedGif, writePhoto } from './support/images.js'
import { enginesLoaded, startProgram } from './support/program.js'
import { eventually } from './support/wait.js'

const run = promisify(execFile)

let program
let home

// Children of `pid`, optionally only those running `name`.
async function children(pid, name) {
  const args = name ? ['-P', String(pid), '-x', name] : ['-P', String(pid)]
  const { stdout } = await run('pgrep', args).catch(() => ({ stdout: '' }))
  return stdout.split('\n').filter(Boolean).map(Number)
}

function confinement(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  const field = (name) => status.match(new RegExp(`^${name}:\\s*(\\d+)`, 'm'))?.[1]
  return { noNewPrivs: field('NoNewPrivs'), seccomp: field('Seccomp') }
}

const CONFINED = { noNewPrivs: '1', seccomp: '2' }

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'mqdz-engines-'))
  // gifsicle behind a pause, so that the test can look at it while it runs.
  // A program, not a script: the engine's gifsicle may execute nothing further.
  program = await startProgram({ cwd: home, env: { MQDZ_GIFSICLE: process.env.MQDZ_E2E_SLOW_GIFSICLE } })
  await enginesLoaded(program)
})

after(async () => {
  await program?.stop()
  rmSync(home, { recursive: true, force: true })
})

test('every engine and the gifsicle it runs have no new privileges and a seccomp filter', async () => {
  const engines = await eventually(async () => {
    const found = await children(program.pid, 'mqdz-engine')
    return found.length === 3 && found
  }, 'two engines and the SVG lane')
  // Each engine confines itself right after its "init".
  await eventually(() => engines.every((pid) => confinement(pid).seccomp === '2'), 'the engines to be confined')
  for (const pid of engines) assert.deepEqual(confinement(pid), CONFINED, `engine ${pid}`)

  const gifs = join(home, 'gif')
  mkdirSync(gifs)
  copyAnimatedGif(join(gifs, 'anim.gif'))
  await dropFiles(program, [gifs])
  const child = await eventually(async () => {
    for (const engine of engines) {
      const [found] = await children(engine)
      if (found) return found
    }
    return false
  }, 'gifsicle to run')
  assert.deepEqual(confinement(child), CONFINED, 'gifsicle')
  const [row] = await finishedRows(program.driver, 1, 30000)
  assert.match(row.badge, /^(?:[+-]\d+\.\d%|0%)$/, JSON.stringify(row))
})

test('after kill -9 of both engines a dropped batch of photos is all done', async () => {
  const engines = await children(program.pid, 'mqdz-engine')
  const before = (await rows(program.driver)).length
  // The SVG lane is the one started with --svg-lane; the two others take the photos.
  const photoEngines = []
  for (const pid of engines) {
    if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--svg-lane')) photoEngines.push(pid)
  }
  assert.equal(photoEngines.length, 2)
  for (const pid of photoEngines) process.kill(pid, 'SIGKILL')
  await eventually(async () => {
    const now = await children(program.pid, 'mqdz-engine')
    return photoEngines.every((pid) => !now.includes(pid))
  }, 'the killed engines to be reaped')

  const photos = join(home, 'photos')
  mkdirSync(photos)
  for (let i = 0; i < 8; i++) await writePhoto(join(photos, `photo-${i}.jpg`), { seed: 20 + i })
  await dropFiles(program, [photos])
  const all = await finishedRows(program.driver, before + 8, 60000)
  const fresh = all.filter((r) => r.name.startsWith('photo-'))
  assert.equal(fresh.length, 8)
  for (const row of fresh) assert.match(row.badge, /^(?:[+-]\d+\.\d%|0%)$/, JSON.stringify(row))

  const restarted = await children(program.pid, 'mqdz-engine')
  assert.equal(restarted.length, 3)
  for (const pid of restarted) assert.deepEqual(confinement(pid), CONFINED, `restarted engine ${pid}`)
})

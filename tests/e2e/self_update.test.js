// The portable build updating itself for real: the build's program trusting the test key,
// unpacked from the portable archive, finds a newer release on mqdz-service, downloads, verifies
// and installs the release's update package (made by the same packaging script from a copy of
// the program stamped with a higher version, and published signed with that key), and starts it. Afterwards every role of the program file is
// the new version: the restarted window's title, and the engines it starts, which the pool
// accepts only when their "init" answer names its own version.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { promisify } from 'node:util'
import { afterEach, beforeEach, test } from 'node:test'

import { clickElement } from './support/pointer.js'
import { PROGRAM, ROOT, SIGNED_PROGRAM, VERSION, processGone, startProgram, xdotool } from './support/program.js'
import { startService } from './support/service.js'
import { eventually } from './support/wait.js'

const run = promisify(execFile)
const NEWER = '26.10.150900'
const BUILD = resolve(dirname(PROGRAM), '../..')
const MAKE_PORTABLE = join(ROOT, 'packaging/make_portable.sh')
const KEY = join(ROOT, 'tests/fixtures/update_signing/test_signing_key.pem')
const OTHER_KEY = join(ROOT, 'tests/fixtures/update_signing/other_signing_key.pem')

// The processes of this user whose program file is `path`, with their names.
function processesOf(path) {
  const found = []
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== path) continue
      const parent = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1])
      found.push({ pid: Number(pid), name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(), parent })
    } catch {
      // ended meanwhile, or not ours
    }
  }
  return found
}

async function portable(build, out, key = KEY) {
  const { stdout } = await run(MAKE_PORTABLE, [build, out], { env: { ...process.env, MQDZ_UPDATE_SIGNING_KEY: key } })
  const [archive, updatePackage] = stdout.trim().split('\n')
  return { archive, updatePackage }
}

// A build folder as the packaging script reads it, holding `program` as its program file.
function buildWith(folder, program) {
  mkdirSync(join(folder, 'src/host'), { recursive: true })
  symlinkSync(join(BUILD, 'packaging'), join(folder, 'packaging'))
  if (program) copyFileSync(program, join(folder, 'src/host/mqdz'))
  return folder
}

test('the portable build refuses to make an update package without the key its program trusts', async () => {
  const signed = buildWith(join(dir, 'signed-build'), SIGNED_PROGRAM)
  for (const [label, build, key, reason] of [
    ['no key', signed, '', /no signing key; set MQDZ_UPDATE_SIGNING_KEY/],
    ['another key', signed, OTHER_KEY, /was not built to trust/],
    ['a program built without a key', BUILD, KEY, /was not built to trust/],
    ['a public key', signed, join(ROOT, 'tests/fixtures/update_signing/test_signing_key.pub'), /is no Ed25519 private key/],
  ]) {
    const out = join(dir, `dist-${label.replaceAll(' ', '-')}`)
    await assert.rejects(portable(build, out, key), (e) => reason.test(e.stderr), label)
    assert.deepEqual(readdirSync(out), [], label)
  }
})

let dir
let service
let p
const started = []

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), 'mqdz-e2e-self-update-'))
  for (const sub of ['config', 'tmp', 'app', 'images']) mkdirSync(join(dir, sub))
  service = await startService(join(dir, 'service'))
})

afterEach(async () => {
  await p?.stop()
  p = undefined
  for (const pid of started) {
    try {
      process.kill(pid, 'SIGTERM')
    } catch {
      // already gone
    }
  }
  await service?.stop()
  rmSync(dir, { recursive: true, force: true })
})

test('a portable copy installs a newer release of itself, after which its window and its engines are the new version', async () => {
  // The release: the build's program stamped anew, packaged by the portable build's script.
  const newBuild = buildWith(join(dir, 'new-build'))
  const stamp = join(dir, 'stamp')
  writeFileSync(stamp, Buffer.concat([Buffer.from(NEWER), Buffer.alloc(64 - NEWER.length)]))
  await run('objcopy', ['--update-section', `.mqdz_version=${stamp}`, SIGNED_PROGRAM, join(newBuild, 'src/host/mqdz')])
  const release = await portable(newBuild, join(dir, 'new-dist'))
  assert.match(release.updatePackage, new RegExp(`/mqdz-${NEWER}-update\\.zip$`))
  const { stdout: listing } = await run('cmake', ['-E', 'tar', 'tf', release.updatePackage])
  assert.deepEqual(listing.trim().split('\n'), ['mqdz'])
  await service.publish(release.updatePackage, { version: NEWER, changelog: '新版本', key: KEY })

  // The user's copy: this build's portable archive, unpacked.
  const current = await portable(buildWith(join(dir, 'old-build'), SIGNED_PROGRAM), join(dir, 'old-dist'))
  await run('tar', ['-xzf', current.archive, '-C', join(dir, 'app')])
  const [folderName] = readdirSync(join(dir, 'app'))
  const folder = join(dir, 'app', folderName)
  const program = join(folder, 'mqdz')
  assert.equal((await run(join(folder, 'mqdz-cli'), ['--version'])).stdout.trim(), VERSION)

  const env = {
    MQDZ_SERVER_URL: service.url,
    XDG_CONFIG_HOME: join(dir, 'config'),
    TMPDIR: join(dir, 'tmp'),
    APPIMAGE: '',
  }
  p = await startProgram({ env, binary: program })
  const old = p.pid
  await eventually(
    () => p.driver.executeScript(`return document.querySelector('.update-layer .version')?.textContent.trim()`),
    'the update offer',
  ).then((shown) => assert.equal(shown, `最新版本：v${NEWER}`))
  await clickElement(p, '.update-layer .start')
  await eventually(() => processGone(old), 'the old version to end after installing', 60000)

  // The program file now holds the release; the old one waits beside it until the next start.
  assert.equal((await run(program, ['--version'])).stdout.trim(), NEWER)
  assert.equal((await run(join(folder, 'mqdz-cli'), ['--version'])).stdout.trim(), NEWER)
  assert.deepEqual(readdirSync(join(dir, 'tmp')).filter((n) => n.startsWith('mqdz_update_')), [])

  // The version the installer started: its window and the engines its page started.
  const window = await eventually(() => processesOf(program).find((x) => x.name === 'mqdz' && x.pid !== old), 'the new version to start')
  started.push(window.pid)
  const title = await eventually(async () => {
    const ids = (await xdotool('search', '--onlyvisible', '--pid', window.pid).catch(() => '')).split('\n').filter(Boolean)
    return ids.length > 0 && xdotool('getwindowname', ids[0])
  }, 'the new version\'s window', 60000)
  assert.equal(title, `沐禾图片压缩 ${NEWER}`)
  const engines = await eventually(() => {
    const children = processesOf(program).filter((x) => x.parent === window.pid && x.name === 'mqdz-engine')
    return children.length >= 2 && children
  }, 'the new version\'s engines', 60000)
  assert.ok(engines.length >= 2)
  await eventually(() => {
    try {
      readFileSync(`${program}.bak`)
      return false
    } catch {
      return true
    }
  }, 'the backup of the old version to be removed at the new version\'s start')
  process.kill(window.pid, 'SIGTERM')
  await eventually(() => processGone(window.pid), 'the new version to end')
  await p.stop()

  // The installed file under the driver: it compresses a JPEG and a GIF, which only engines
  // answering "init" with its own version may do.
  const images = join(dir, 'images')
  copyFileSync(join(ROOT, 'tests/fixtures/pipeline/photo_120x80.jpg'), join(images, 'photo.jpg'))
  copyFileSync(join(ROOT, 'tests/fixtures/gif/anim_160x120_two_frames.gif'), join(images, 'anim.gif'))
  p = await startProgram({ env, binary: program, args: [join(images, 'photo.jpg'), join(images, 'anim.gif')] })
  assert.equal(await xdotool('getwindowname', p.window), `沐禾图片压缩 ${NEWER}`)
  assert.equal(await p.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1]
    window.webkit.messageHandlers.mqdz.postMessage(JSON.stringify({ method: 'GetAppVersion', args: [] }))
      .then((reply) => done(JSON.parse(reply).result), (e) => done(String(e)))`), NEWER)
  const rows = await eventually(async () => {
    const shown = await p.driver.executeScript(() =>
      [...document.querySelectorAll('.row')].map((row) => ({
        name: row.querySelector('.name')?.textContent.trim(),
        result: row.querySelector('.size.result')?.textContent.trim(),
      })),
    )
    return shown.length === 2 && shown.every((r) => r.result && r.result !== '—') && shown
  }, 'the JPEG and the GIF to be compressed', 60000)
  assert.deepEqual(rows.map((r) => r.name).sort(), ['anim.gif', 'photo.jpg'])
  for (const engine of processesOf(program).filter((x) => x.parent === p.pid && x.name === 'mqdz-engine')) {
    assert.equal(readlinkSync(`/proc/${engine.pid}/exe`), program)
  }
})

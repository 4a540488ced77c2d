// Files copied in a file manager and pasted into the window enter as a drop would: image files
// only, folders walked, a file too large for the engines never read. The copy is held by xclip,
// another program, as text/uri-list; the paste is Ctrl+V on the real keyboard.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'

import { finishedRows, toasts } from './support/batch.js'
import { writePhoto, writeScreenshot } from './support/images.js'
import { enginesLoaded, startProgram, xdotool } from './support/program.js'
import { eventually } from './support/wait.js'

let program
let home
let clipboard

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'mqdz-paste-'))
  program = await startProgram({ cwd: home })
  await enginesLoaded(program)
})

after(async () => {
  clipboard?.kill()
  await program?.stop()
  rmSync(home, { recursive: true, force: true })
})

// Holds `uris` on the clipboard as a file manager's copy does, until killed.
async function copyFiles(uris) {
  const child = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/uri-list', '-i'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  })
  child.stdin.end(uris.map((u) => `${u}\r\n`).join(''))
  await eventually(async () => {
    const { stdout } = await new Promise((resolve) => {
      const t = spawn('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'])
      let out = ''
      t.stdout.on('data', (d) => (out += d))
      t.on('exit', () => resolve({ stdout: out }))
    })
    return stdout.includes('text/uri-list')
  }, 'the copy to be on the clipboard')
  return child
}

test('a paste of an image, a 3 GB file that is no image, a 3 GB "image" and a folder adds the images only', async () => {
  await writePhoto(join(home, 'photo.jpg'), { seed: 4 })
  writeFileSync(join(home, 'video.mkv'), '')
  truncateSync(join(home, 'video.mkv'), 3 * 2 ** 30)
  writeFileSync(join(home, 'huge.jpg'), '')
  truncateSync(join(home, 'huge.jpg'), 3 * 2 ** 30)
  mkdirSync(join(home, 'album'))
  await writeScreenshot(join(home, 'album', 'shot.png'))
  writeFileSync(join(home, 'album', 'notes.txt'), 'not an image\n')
  clipboard = await copyFiles(['photo.jpg', 'video.mkv', 'huge.jpg', 'album'].map((n) => `file://${join(home, n)}`))

  await program.driver.executeScript(
    "window.__pastes = 0; window.addEventListener('paste', () => window.__pastes++, true)")
  await xdotool('windowactivate', '--sync', program.window)
  await eventually(async () => {
    await xdotool('key', '--clearmodifiers', 'ctrl+v')
    return program.driver.executeScript('return window.__pastes > 0')
  }, 'Ctrl+V to reach the page')
  const shown = await finishedRows(program.driver, 2)
  assert.deepEqual(shown.map((r) => [r.name, r.dims]), [['photo.jpg', '640×480'], ['shot.png', '480×320']])
  assert.ok(shown.every((r) => r.badge !== '失败'), JSON.stringify(shown))
  assert.deepEqual(await toasts(program.driver), [])
})

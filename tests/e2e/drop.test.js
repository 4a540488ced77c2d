// Files dragged from another program onto the window reach the views with their paths; the
// web view never opens them itself.
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'

import { dropFiles } from './support/drop.js'
import { startProgram } from './support/program.js'
import { eventually } from './support/wait.js'

let program
let folder

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'mqdz-drop-'))
  program = await startProgram()
})

after(async () => {
  await program?.stop()
  rmSync(folder, { recursive: true, force: true })
})

test('a drop of files and a folder reports x, y and the absolute paths in order', async () => {
  const paths = [join(folder, 'b photo.png'), join(folder, '图片'), join(folder, 'a.jpg')]
  writeFileSync(paths[0], 'png')
  mkdirSync(paths[1])
  writeFileSync(paths[2], 'jpg')
  const drop = { x: 450, y: 300 }
  await dropFiles(program, paths, drop)

  const report = await eventually(
    () => program.driver.executeScript('return window.__lastFileDrop'),
    "the views' drop report",
  )
  assert.deepEqual(report, { x: drop.x, y: drop.y, paths })
  assert.equal(await program.driver.getCurrentUrl(), 'app://mqdz/index.html?lang=zh')
})

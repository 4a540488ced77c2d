// Files dragged from another program onto the window reach the views with their paths; the
// web view never opens them itself.
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'

import { startDragSource } from './support/drag_source.js'
import { moveTo, moveUntil, press, release } from './support/pointer.js'
import { startProgram, windowGeometry, xdotool } from './support/program.js'
import { eventually } from './support/wait.js'

let program
let source
let folder

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'mqdz-drop-'))
  program = await startProgram()
})

after(async () => {
  source?.stop()
  await program?.stop()
  rmSync(folder, { recursive: true, force: true })
})

test('a drop of files and a folder reports x, y and the absolute paths in order', async () => {
  const paths = [join(folder, 'b photo.png'), join(folder, '图片'), join(folder, 'a.jpg')]
  writeFileSync(paths[0], 'png')
  mkdirSync(paths[1])
  writeFileSync(paths[2], 'jpg')
  source = await startDragSource(paths)

  // Side by side: the source at the left of the screen, the program's window beside it.
  await xdotool('windowmove', program.window, 300, 100)
  const target = await eventually(async () => {
    const g = await windowGeometry(program.window)
    return g.x === 300 && g.y === 100 && g
  }, 'the window to move aside')
  const src = await source.geometry()
  assert.ok(src.x + src.width < target.x, `the source ${JSON.stringify(src)} overlaps the window`)

  const from = { x: src.x + src.width / 2, y: src.y + src.height / 2 }
  const drop = { x: 450, y: 300 }
  await moveTo(from.x, from.y)
  await press()
  try {
    await moveUntil(from.x + 20, from.y, () => source.said('begin'), 'the drag to begin')
    await moveUntil(target.x + drop.x, target.y + drop.y, () => source.said('accepted'),
      'the window to accept the drag')
    // The wiggle may have left the pointer a pixel aside.
    await moveTo(target.x + drop.x, target.y + drop.y)
  } finally {
    await release()
  }
  await eventually(() => source.said('finished'), 'the drag to finish')

  const report = await eventually(
    () => program.driver.executeScript('return window.__lastFileDrop'),
    "the views' drop report",
  )
  assert.deepEqual(report, { x: drop.x, y: drop.y, paths })
  assert.equal(await program.driver.getCurrentUrl(), 'app://mqdz/index.html')
})

// What the X screen shows, not WebKit's own snapshots (which WebDriver's screenshots are): a
// change made by a script, without any input to wake the window, must reach the screen, a
// whole-page one and one of a few pixels (as a spinner's step or a row's badge is). Without a
// GPU the program composites only the damaged region. detail.test.js reads the screen too: its
// plain preview, opened by a script, stayed undrawn with WebKit's compositing off.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { after, before, describe, test } from 'node:test'

import { finishedRows } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { writePhoto } from './support/images.js'
import { enginesLoaded, startProgram, windowGeometry, xdotool } from './support/program.js'
import { eventually } from './support/wait.js'

const run = promisify(execFile)
const RED = [255, 0, 0]
const BLUE = [0, 0, 255]
const GREEN = [0, 255, 0]

// The colour the screen shows at (x, y) of the page; the window is found anew each time, since
// a drop moves it.
async function screenPixel(p, x, y) {
  const origin = await windowGeometry(p.window)
  const { stdout } = await run(
    'import',
    ['-window', 'root', '-crop', `1x1+${origin.x + x}+${origin.y + y}`, '-depth', '8', 'rgb:-'],
    { encoding: 'buffer' },
  )
  return [...stdout.subarray(0, 3)]
}

// A fixed element of the page, placed and coloured by a script; `null` removes it.
const paint = (p, id, box) =>
  p.driver.executeScript(
    `const [id, box] = arguments
    let el = document.getElementById(id)
    if (!box) return el?.remove()
    if (!el) {
      el = document.createElement('div')
      el.id = id
      document.body.appendChild(el)
    }
    Object.assign(el.style, { position: 'fixed', zIndex: 2147483647, left: box.x + 'px', top: box.y + 'px',
      width: box.w + 'px', height: box.h + 'px', background: 'rgb(' + box.rgb.join(',') + ')' })`,
    id,
    box,
  )

describe('the screen follows the page', () => {
  let p
  before(async () => {
    p = await startProgram()
    // Off the window, which opens in the middle: no hover effect may change what is drawn.
    await xdotool('mousemove', '0', '0')
    await eventually(async () => (await windowGeometry(p.window)).width === 900, 'the window at its first size')
    await eventually(() => p.driver.executeScript("return document.querySelector('.footer, .empty') !== null"), 'the page')
  })
  after(() => p?.stop())
  const folder = mkdtempSync(join(tmpdir(), 'mqdz-screen-'))
  after(() => rmSync(folder, { recursive: true, force: true }))

  // `rgb`, or with `not`, any other colour.
  const onScreen = (x, y, rgb, what, not = false) =>
    eventually(
      async () => (JSON.stringify(await screenPixel(p, x, y)) === JSON.stringify(rgb)) !== not,
      async () => `${what} on the screen (pixel ${JSON.stringify(await screenPixel(p, x, y))})`,
      5000,
    )

  test('a change over the whole page is drawn, and so is its removal', async () => {
    assert.notDeepEqual(await screenPixel(p, 450, 325), RED)
    await paint(p, 'cover', { x: 0, y: 0, w: 900, h: 650, rgb: RED })
    await onScreen(450, 325, RED, 'the red cover')
    await paint(p, 'cover', null)
    await onScreen(450, 325, RED, 'the page again', true)
  })

  test('a change of a few pixels is drawn at each step', async () => {
    for (const rgb of [BLUE, GREEN, BLUE]) {
      await paint(p, 'dot', { x: 300, y: 200, w: 6, h: 6, rgb })
      await onScreen(303, 203, rgb, `the dot turned ${rgb}`)
    }
  })

  test('the detail dialog opened by a script is drawn, and so is its closing', async () => {
    const photo = join(folder, 'photo.jpg')
    await writePhoto(photo)
    await enginesLoaded(p)
    await dropFiles(p, [photo])
    await finishedRows(p.driver, 1)
    await xdotool('mousemove', '0', '0')
    await p.driver.executeScript(
      "document.querySelector('.rows .row').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))",
    )
    // A point that the dialog's layer dims and its panel leaves free; read with the dialog
    // closed again, so that the screen shows the page there before it opens for real.
    const corner = await eventually(
      () =>
        p.driver.executeScript(`const r = document.querySelector('[role="dialog"]')?.getBoundingClientRect()
          return r && r.x >= 8 ? [Math.floor(r.x / 2), Math.floor(r.y + r.height / 2)] : r && r.y >= 8 ? [Math.floor(r.x + r.width / 2), Math.floor(r.y / 2)] : null`),
      'the dialog to leave part of the page free',
    )
    await p.driver.executeScript("document.querySelector('[role=\"dialog\"] .close').click()")
    await p.driver.executeScript('return new Promise((resolve) => setTimeout(resolve, 500))')
    const plain = await eventually(async () => {
      const a = await screenPixel(p, ...corner)
      await new Promise((resolve) => setTimeout(resolve, 300))
      const b = await screenPixel(p, ...corner)
      return JSON.stringify(a) === JSON.stringify(b) && a
    }, 'the page to settle')
    await p.driver.executeScript(
      "document.querySelector('.rows .row').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))",
    )
    await onScreen(...corner, plain, 'the dimmed page under the dialog', true)
    await p.driver.executeScript("document.querySelector('[role=\"dialog\"] .close').click()")
    await onScreen(...corner, plain, 'the page without the dialog')
  })
})

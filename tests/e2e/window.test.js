// The frameless window: its title, the top bar's version chip and window buttons, moving by
// the top bar, resizing from the edges, and closing.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { By } from 'selenium-webdriver'

import { clickElement, moveTo, moveUntil, press, release } from './support/pointer.js'
import {
  VERSION,
  processGone,
  startProgram,
  windowGeometry,
  windowState,
  xdotool,
} from './support/program.js'
import { eventually } from './support/wait.js'

const SCREEN = { width: 1280, height: 800 }

const topbarButton = (p, title) => clickElement(p, `.topbar button[title="${title}"]`)
const dragRegionShown = (p) =>
  p.driver.executeScript('return document.querySelector(".topbar").hasAttribute("data-drag-region")')

// Resolves once the page's WindowStartMove call has been carried out by the host.
const watchMoveStart = (p) =>
  p.driver.executeScript(`
    const handler = window.webkit.messageHandlers.mqdz
    const post = handler.postMessage.bind(handler)
    window.__moveStarted = false
    window.__seen = []
    for (const type of ['mousedown', 'mousemove']) {
      document.addEventListener(type, (e) => {
        if (window.__seen.length < 6) window.__seen.push([type, e.clientX, e.clientY, e.buttons, e.target.className])
      }, true)
    }
    handler.postMessage = (m) => {
      const answer = post(m)
      if (JSON.parse(m).method === 'WindowStartMove') answer.then(() => { window.__moveStarted = true })
      return answer
    }`)

describe('the window', () => {
  let p
  before(async () => {
    p = await startProgram()
    await eventually(async () => (await windowGeometry(p.window)).width === 900, 'the first size')
  })
  after(() => p?.stop())

  test('opens at 900 x 650 in the middle of the screen, titled with the version', async () => {
    assert.equal(await xdotool('getwindowname', p.window), `沐禾图片压缩 ${VERSION}`)
    const g = await windowGeometry(p.window)
    assert.deepEqual(
      { width: g.width, height: g.height },
      { width: 900, height: 650 },
    )
    assert.ok(Math.abs(g.x - (SCREEN.width - 900) / 2) <= 1, `x ${g.x}`)
    assert.ok(Math.abs(g.y - (SCREEN.height - 650) / 2) <= 1, `y ${g.y}`)
    assert.match(await windowState(p.window), /window state: Normal/)
    assert.equal(await p.driver.getCurrentUrl(), 'app://mqdz/index.html?lang=zh')
  })

  test("the top bar's version chip reads the program's version", async () => {
    const chip = await p.driver.findElement(By.css('[data-testid="version"]'))
    await eventually(async () => (await chip.getText()) === `v${VERSION}`, 'the version chip')
  })

  test('maximise and restore through the top bar button', async () => {
    const before = await windowGeometry(p.window)
    await topbarButton(p, '最大化')
    await eventually(async () => {
      const g = await windowGeometry(p.window)
      return g.width === SCREEN.width && g.height === SCREEN.height
    }, 'the window to fill the screen')
    assert.match(await windowState(p.window), /_NET_WM_STATE_MAXIMIZED_VERT/)
    // The bar learns the state by asking the host and stops being a handle.
    await eventually(async () => !(await dragRegionShown(p)), 'the bar to stop moving the window')

    await topbarButton(p, '最大化')
    // The window manager gives the size back before the place: the next test presses on the bar
    // where the window stood, so wait for both.
    await eventually(async () => {
      const g = await windowGeometry(p.window)
      return g.width === 900 && g.height === 650 && g.x === before.x && g.y === before.y
    }, 'the window to come back to 900 x 650 where it stood')
    await eventually(() => dragRegionShown(p), 'the bar to be a handle again')
  })

  test('dragging the top bar moves the window', async () => {
    // On top and focused, so that no window left by an earlier test takes the press.
    await xdotool('windowactivate', '--sync', p.window)
    const start = await windowGeometry(p.window)
    await watchMoveStart(p)
    // Bare bar between the vendor link and the wish entry.
    const from = { x: start.x + 500, y: start.y + 17 }
    assert.equal(
      await p.driver.executeScript(
        `const e = document.elementFromPoint(500, 17)
         return !!e?.closest('[data-drag-region]') && !e.closest('[data-no-drag]')`,
      ),
      true,
      'the press point is bare bar',
    )
    await moveTo(from.x, from.y)
    await press()
    try {
      await moveUntil(from.x + 10, from.y, () => p.driver.executeScript('return window.__moveStarted'),
        async () => `the host to start the move (page saw: ${await p.driver.executeScript('return JSON.stringify(window.__seen)')}; window under the pointer: ${await xdotool('getmouselocation')})`)
      await moveUntil(from.x + 110, from.y + 60, async () => {
        const g = await windowGeometry(p.window)
        return g.x === start.x + 100 && g.y === start.y + 60
      }, 'the window to follow the pointer')
    } finally {
      await release()
    }
    const g = await windowGeometry(p.window)
    assert.deepEqual({ width: g.width, height: g.height }, { width: 900, height: 650 })
  })

  test('the edges resize the window, down to 600 x 620 and no further', async () => {
    const start = await windowGeometry(p.window)
    // The left edge, so that the pointer stays on the screen wherever the window is.
    const edge = { x: start.x + 1, y: start.y + 300 }
    await moveTo(edge.x, edge.y)
    await press()
    try {
      let seen
      await moveUntil(edge.x - 100, edge.y, async () => {
        seen = await windowGeometry(p.window)
        return seen.width === start.width + 100 && seen.x === start.x - 100
      }, () => `the left edge to follow the pointer (${JSON.stringify({ start, seen })})`)
    } finally {
      await release()
    }

    const wide = await windowGeometry(p.window)
    const corner = { x: wide.x + wide.width - 2, y: wide.y + wide.height - 2 }
    await moveTo(corner.x, corner.y)
    await press()
    try {
      let seen
      await moveUntil(corner.x - 600, corner.y - 500, async () => {
        seen = await windowGeometry(p.window)
        return seen.width === 600 && seen.height === 620
      }, () => `the window to stop at its minimum size (${JSON.stringify(seen)})`)
    } finally {
      await release()
    }
    // The page follows the window, but WebKit takes the new size after X reports it.
    let page
    await eventually(async () => {
      page = await p.driver.executeScript('return [innerWidth, innerHeight]')
      return page[0] === 600 && page[1] === 620
    }, () => `the page to take the window's size (${JSON.stringify(page)})`)
  })

  test('the minimise button minimises the window', async () => {
    await topbarButton(p, '最小化')
    await eventually(async () => /window state: Iconic/.test(await windowState(p.window)),
      'the window to be minimised')
    await xdotool('windowactivate', p.window)
    await eventually(async () => /window state: Normal/.test(await windowState(p.window)),
      'the window to come back')
  })

  test('the close button ends the program', async () => {
    await topbarButton(p, '关闭')
    await eventually(() => processGone(p.pid), 'the program to end')
  })
})

// Drops files on the program's window from a real XDND source, as a person drags them from a
// file manager: the source at the left of the screen, the window moved beside it.
import { startDragSource } from './drag_source.js'
import { moveTo, moveUntil, press, release } from './pointer.js'
import { windowGeometry, xdotool } from './program.js'
import { eventually } from './wait.js'

// The page's last dragover position, from a listener installed once per page.
const FOLLOW_DRAG = `if (!window.__dragAt) document.addEventListener('dragover', (e) => { window.__dragAt = [e.clientX, e.clientY] }, true)
  window.__dragAt = [-1, -1]`

export async function dropFiles(program, paths, at = { x: 450, y: 300 }) {
  const source = await startDragSource(paths)
  try {
    await program.driver.executeScript(FOLLOW_DRAG)
    await xdotool('windowmove', program.window, 300, 100)
    const target = await eventually(async () => {
      const g = await windowGeometry(program.window)
      return g.x === 300 && g.y === 100 && g
    }, 'the window to move aside')
    const src = await source.geometry()
    const from = { x: src.x + src.width / 2, y: src.y + src.height / 2 }
    await moveTo(from.x, from.y)
    await press()
    try {
      await moveUntil(from.x + 20, from.y, () => source.said('begin'), 'the drag to begin')
      await moveUntil(target.x + at.x, target.y + at.y, () => source.said('accepted'),
        'the window to accept the drag')
      await moveTo(target.x + at.x, target.y + at.y)
      // The drop lands where the source last told the window the pointer was; releasing before
      // that position arrived dropped one pixel beside the point. On a busy machine the page at
      // times hears of no position at all until the pointer moves again, so it is moved off the
      // point and back now and then.
      let polls = 0
      await eventually(async () => {
        const [x, y] = await program.driver.executeScript('return window.__dragAt')
        if (x === at.x && y === at.y) return true
        if (++polls % 20 === 0) {
          await moveTo(target.x + at.x + 1, target.y + at.y)
          await moveTo(target.x + at.x, target.y + at.y)
        }
        return false
      }, 'the window to follow the drag to the drop point')
    } finally {
      await release()
    }
    await eventually(() => source.said('finished'), 'the drag to finish')
  } finally {
    source.stop()
  }
}

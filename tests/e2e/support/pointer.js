// The pointer as a person moves it, through XTEST. A window manager or a drag source may take
// up a gesture only after a further motion, so moves that wait for something are repeated
// with a one-pixel wiggle until it shows.
import { windowGeometry, xdotool } from './program.js'
import { eventually } from './wait.js'

// A synchronous move to where the pointer already is waits about 15 s for a motion that never
// comes, so that move is left out.
export async function moveTo(x, y) {
  const [px, py] = [Math.round(x), Math.round(y)]
  const at = Object.fromEntries((await xdotool('getmouselocation', '--shell')).split('\n').map((l) => l.split('=')))
  if (+at.X === px && +at.Y === py) return
  await xdotool('mousemove', '--sync', px, py)
}

export const press = () => xdotool('mousedown', 1)
export const release = () => xdotool('mouseup', 1)

export async function moveUntil(x, y, check, what) {
  let wiggle = 0
  return eventually(async () => {
    await moveTo(x + (wiggle++ % 2), y)
    return check()
  }, what)
}

// Clicks the middle of the page element matching `css` with the real pointer. Unlike the
// driver's click this does not wait for the page to draw again, which a minimised or closing
// window never does.
export async function clickElement(program, css) {
  const rect = await program.driver.executeScript(
    'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x, r.y, r.width, r.height]',
    css,
  )
  const g = await windowGeometry(program.window)
  await moveTo(g.x + rect[0] + rect[2] / 2, g.y + rect[1] + rect[3] / 2)
  await xdotool('click', 1)
}

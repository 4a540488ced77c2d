// The pointer as a person moves it, through XTEST. A window manager or a drag source may take
// up a gesture only after a further motion, so moves that wait for something are repeated
// with a one-pixel wiggle until it shows.
import { xdotool } from './program.js'
import { eventually } from './wait.js'

export const moveTo = (x, y) => xdotool('mousemove', '--sync', Math.round(x), Math.round(y))
export const press = () => xdotool('mousedown', 1)
export const release = () => xdotool('mouseup', 1)

export async function moveUntil(x, y, check, what) {
  let wiggle = 0
  return eventually(async () => {
    await moveTo(x + (wiggle++ % 2), y)
    return check()
  }, what)
}

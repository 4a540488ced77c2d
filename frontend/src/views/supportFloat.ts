// Behaviour of the support float: the card shows on hover and hides 200 ms after the
// pointer leaves; the entry can be dragged up and down within the window.
import { ref } from 'vue'

export const HIDE_DELAY_MS = 200
export const MOVED_CLEAR_MS = 50
export const EDGE_GAP_PX = 16

/** Keeps the float's top edge 16 px inside the window at both ends. */
export function clampFloatTop(top: number, windowHeight: number, floatHeight: number): number {
  return Math.max(EDGE_GAP_PX, Math.min(top, windowHeight - floatHeight - EDGE_GAP_PX))
}

type Timer = ReturnType<typeof setTimeout>

export function useSupportFloat(win: Window = window) {
  const cardShown = ref(false)
  /** Top edge in px once the user has moved the float; null while centred. */
  const top = ref<number | null>(null)
  /** The press look (solid gradient) while the entry is held. */
  const dragging = ref(false)
  const moved = ref(false)

  let hideTimer: Timer | undefined
  let movedTimer: Timer | undefined
  let press: { startTop: number; startY: number; height: number } | null = null

  function enter() {
    clearTimeout(hideTimer)
    hideTimer = undefined
    cardShown.value = true
  }

  function leave() {
    // While the entry is being dragged the pointer may slip off it; that is no leave.
    if (moved.value) return
    clearTimeout(hideTimer)
    hideTimer = setTimeout(() => {
      hideTimer = undefined
      cardShown.value = false
    }, HIDE_DELAY_MS)
  }

  function onMove(e: MouseEvent) {
    if (!press) return
    moved.value = true
    top.value = clampFloatTop(press.startTop + e.clientY - press.startY, win.innerHeight, press.height)
  }

  function onRelease() {
    endPress()
    clearTimeout(movedTimer)
    movedTimer = setTimeout(() => {
      movedTimer = undefined
      moved.value = false
    }, MOVED_CLEAR_MS)
  }

  function onBlur() {
    // The move itself goes on until the next release.
    dragging.value = false
    moved.value = false
  }

  function listen(on: boolean) {
    const method = on ? 'addEventListener' : 'removeEventListener'
    win[method]('mousemove', onMove as EventListener)
    win[method]('mouseup', onRelease)
    win[method]('blur', onBlur)
  }

  function endPress() {
    if (!press) return
    press = null
    dragging.value = false
    listen(false)
  }

  /** A press of any button on the entry starts a vertical move. */
  function pressEntry(e: MouseEvent, float: Element) {
    e.preventDefault() // keeps the focus where it is
    endPress()
    const rect = float.getBoundingClientRect()
    press = { startTop: rect.top, startY: e.clientY, height: rect.height }
    dragging.value = true
    listen(true)
  }

  function dispose() {
    endPress()
    clearTimeout(hideTimer)
    clearTimeout(movedTimer)
    hideTimer = movedTimer = undefined
  }

  return { cardShown, top, dragging, moved, enter, leave, pressEntry, dispose }
}

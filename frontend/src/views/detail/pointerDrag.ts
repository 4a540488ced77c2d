// Follows one pointer from its press to its release. The capture keeps the moves
// coming when the pointer leaves the dialog or the window.

export interface PointerFollow {
  move(e: PointerEvent): void
  end?(): void
}

/** Returns a function that stops following early; calling it twice does nothing. */
export function followPointer(press: PointerEvent, follow: PointerFollow): () => void {
  const el = press.currentTarget instanceof Element ? press.currentTarget : null
  const id = press.pointerId
  try {
    el?.setPointerCapture?.(id)
  } catch {
    // The pointer may already be gone; the window listeners still see its moves.
  }
  let active = true

  const onMove = (e: PointerEvent) => {
    if (e.pointerId !== id) return
    // A release that never reached us: the button is up again.
    if (e.pointerType === 'mouse' && e.buttons === 0) return stop()
    follow.move(e)
  }
  const onUp = (e: PointerEvent) => {
    if (e.pointerId === id) stop()
  }

  function stop() {
    if (!active) return
    active = false
    window.removeEventListener('pointermove', onMove)
    window.removeEventListener('pointerup', onUp)
    window.removeEventListener('pointercancel', onUp)
    try {
      if (el?.hasPointerCapture?.(id)) el.releasePointerCapture(id)
    } catch {
      // Nothing to release.
    }
    follow.end?.()
  }

  window.addEventListener('pointermove', onMove)
  window.addEventListener('pointerup', onUp)
  window.addEventListener('pointercancel', onUp)
  return stop
}

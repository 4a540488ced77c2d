// A button that acts only on a second click within a few seconds of the first.
import { ref } from 'vue'

export const ARMING_MS = 3000

export function createArming(action: () => void, ms = ARMING_MS) {
  const armed = ref(false)
  let timer: ReturnType<typeof setTimeout> | undefined

  function cancel(): void {
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
  }

  function click(): void {
    cancel()
    if (!armed.value) {
      armed.value = true
      timer = setTimeout(() => {
        timer = undefined
        armed.value = false
      }, ms)
      return
    }
    armed.value = false
    action()
  }

  function disarm(): void {
    cancel()
    armed.value = false
  }

  return { armed, click, cancel, disarm }
}

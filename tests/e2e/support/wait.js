// Waiting for the program by observation. The limit only guards against a hang; nothing here
// measures how fast the program is. `what` may be a function, asked for the text only when
// the wait fails, so that it can tell what was seen last.
export const PATIENCE_MS = 20000

export async function eventually(probe, what, patience = PATIENCE_MS) {
  const until = Date.now() + patience
  let last
  for (;;) {
    try {
      last = await probe()
      if (last) return last
    } catch (e) {
      last = e
    }
    if (Date.now() > until) {
      const text = typeof what === 'function' ? await what() : what
      throw new Error(`gave up waiting for ${text}; last seen: ${last}`)
    }
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
}

/** The text of a failure as the views show it; "" when it carries none. */
export function errorMessage(reason: unknown): string {
  if (reason instanceof Error) return reason.message
  if (reason && typeof reason === 'object' && 'message' in reason) {
    const m = (reason as { message: unknown }).message
    return m == null ? '' : String(m)
  }
  return reason == null ? '' : String(reason)
}

// One round trip to the host: post {method, args}, read back {ok, result | error}.
import { errorMessage } from '../lib/errors'

export const NOT_INITIALISED = '后端未初始化'
const BAD_ANSWER = '后端应答无法解读'

interface HostHandler {
  postMessage(message: string): Promise<unknown>
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { mqdz?: HostHandler } }
  }
}

function hostHandler(): HostHandler | undefined {
  return window.webkit?.messageHandlers?.mqdz
}

/** Calls a host method; rejects with exactly the host's failure text. */
export async function invoke<T>(method: string, args: unknown[] = []): Promise<T> {
  const handler = hostHandler()
  if (!handler) throw new Error(NOT_INITIALISED)
  let reply: unknown
  try {
    reply = await handler.postMessage(JSON.stringify({ method, args }))
  } catch (reason) {
    throw new Error(errorMessage(reason))
  }
  let answer: { ok?: unknown; result?: unknown; error?: unknown }
  try {
    answer = typeof reply === 'string' ? JSON.parse(reply) : (reply as typeof answer)
  } catch {
    throw new Error(BAD_ANSWER)
  }
  if (!answer || typeof answer !== 'object') throw new Error(BAD_ANSWER)
  if (answer.ok === true) return (answer.result ?? null) as T
  throw new Error(typeof answer.error === 'string' ? answer.error : BAD_ANSWER)
}

// One round trip to the host: post {method, args}, read back {ok, result | error}.
import { t } from '../i18n'
import zh from '../i18n/zh'
import { errorMessage } from '../lib/errors'

// In the program's own language, for those who compare with it; thrown in the language of the moment.
export const NOT_INITIALISED = zh.errors.notInitialised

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
  if (!handler) throw new Error(t('errors.notInitialised'))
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
    throw new Error(t('errors.badAnswer'))
  }
  if (!answer || typeof answer !== 'object') throw new Error(t('errors.badAnswer'))
  if (answer.ok === true) return (answer.result ?? null) as T
  throw new Error(typeof answer.error === 'string' ? answer.error : t('errors.badAnswer'))
}

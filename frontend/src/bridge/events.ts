// Host-to-views events. The host calls window.__host.emit(name, payloadJsonText);
// an event that finds no handler is lost, never queued.
import { t } from '../i18n'

export type EventHandler = (payload: unknown) => void

interface HostEvents {
  emit(name: string, payload?: unknown): void
}

declare global {
  interface Window {
    __host?: HostEvents
  }
}

const handlers = new Map<string, { handler: EventHandler }[]>()

function decode(payload: unknown): unknown {
  if (typeof payload !== 'string') return payload ?? null
  if (payload === '') return null
  return JSON.parse(payload)
}

export function emit(name: string, payload?: unknown): void {
  const list = handlers.get(name)
  if (!list || list.length === 0) return
  let value: unknown
  try {
    value = decode(payload)
  } catch (e) {
    console.error(t('log.badEventPayload'), name, e)
    return
  }
  // A handler may unsubscribe while we iterate.
  for (const entry of [...list]) {
    try {
      entry.handler(value)
    } catch (e) {
      console.error(t('log.eventFailed'), name, e)
    }
  }
}

/** Registers a handler for one event name; returns the operation that removes it. */
export function eventsOn(name: string, handler: EventHandler): () => void {
  const entry = { handler }
  const list = handlers.get(name) ?? []
  list.push(entry)
  handlers.set(name, list)
  return () => {
    const current = handlers.get(name)
    if (!current) return
    const at = current.indexOf(entry)
    if (at >= 0) current.splice(at, 1)
    if (current.length === 0) handlers.delete(name)
  }
}

/** Exposes the entry point the host calls; must run before the views mount. */
export function installHostEvents(target: Window = window): void {
  target.__host = { emit }
}

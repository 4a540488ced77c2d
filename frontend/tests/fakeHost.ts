// A stand-in for the native host's message handler, answering as the real one does.

export type HostMethod = (...args: any[]) => unknown

export interface FakeHost {
  /** Every posted message, decoded. */
  calls: { method: string; args: unknown[] }[]
  remove(): void
}

export class HostFailure extends Error {}

export function installFakeHost(methods: Record<string, HostMethod>): FakeHost {
  const calls: FakeHost['calls'] = []
  const handler = {
    async postMessage(message: string): Promise<string> {
      const { method, args } = JSON.parse(message)
      calls.push({ method, args })
      const fn = methods[method]
      if (!fn) return JSON.stringify({ ok: false, error: `unknown method ${method}` })
      try {
        const result = await fn(...args)
        return JSON.stringify({ ok: true, result: result ?? null })
      } catch (e) {
        return JSON.stringify({ ok: false, error: (e as Error).message })
      }
    },
  }
  window.webkit = { messageHandlers: { mqdz: handler } }
  return {
    calls,
    remove() {
      delete window.webkit
    },
  }
}

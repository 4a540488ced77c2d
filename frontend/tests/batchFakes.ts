// Fakes for the batch workspace: a pool whose tasks the test settles by hand, and
// preview handles that remember how often each was released.
import { vi } from 'vitest'
import type { ProcessOps, Size } from '../src/bridge/types'
import type { ProcessResult } from '../src/bridge/enginePool'
import type { EnginePool } from '../src/bridge/enginePool'

export function bytesFile(name: string, size: number, type = ''): File {
  return new File([new Uint8Array(size)], name, { type })
}

export interface PoolCall {
  file: File
  ops: ProcessOps
  size: Size
  /** Answered already. */
  settled: boolean
  succeed(name: string, bytes: number, extra?: Partial<ProcessResult>): Promise<void>
  fail(message: string): Promise<void>
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise<void>((r) => setTimeout(r, 0))

export function manualPool() {
  const calls: PoolCall[] = []
  const pool: EnginePool = {
    initPool: vi.fn(() => Promise.resolve()),
    allReady: vi.fn(() => Promise.resolve(true)),
    processImage: vi.fn(
      (file, ops, size) =>
        new Promise<ProcessResult>((resolve, reject) => {
          calls.push({
            file: file as File,
            ops,
            size,
            settled: false,
            async succeed(name, bytes, extra = {}) {
              this.settled = true
              const type = extra.mimeType ?? 'image/png'
              resolve({
                file: bytesFile(name, bytes, type),
                filename: name,
                mimeType: type,
                width: 0,
                height: 0,
                scaled: false,
                ...extra,
              })
              await settle()
            },
            async fail(message) {
              this.settled = true
              reject(new Error(message))
              await settle()
            },
          })
        }),
    ),
  }
  return { pool, calls }
}

export function countingPreviews() {
  let next = 0
  const released = new Map<string, number>()
  const created: string[] = []
  return {
    created,
    released,
    create: vi.fn((_: Blob) => {
      const url = `blob:preview-${++next}`
      created.push(url)
      return url
    }),
    release: vi.fn((url: string) => {
      released.set(url, (released.get(url) ?? 0) + 1)
    }),
    /** Handles created and not yet released. */
    live(): string[] {
      return created.filter((u) => !released.has(u))
    },
  }
}

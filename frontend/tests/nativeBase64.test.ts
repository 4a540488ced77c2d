import { afterEach, describe, expect, it, vi } from 'vitest'
import { base64ToBytes, bytesToBase64 } from '../src/lib/base64'
import { decodeBase64, encodeBase64 } from '../src/lib/nativeBase64'

const samples = [[], [0], [0, 1], [255, 254, 253], Array.from({ length: 70000 }, (_, i) => (i * 31) & 255)]

describe('base64 with and without the native codec', () => {
  afterEach(() => {
    delete (Uint8Array as unknown as { fromBase64?: unknown }).fromBase64
    delete (Uint8Array.prototype as unknown as { toBase64?: unknown }).toBase64
  })

  it.each(samples.map((s) => [s.length, s]))('round-trips %d bytes through the fallback', (_, bytes) => {
    const u = new Uint8Array(bytes)
    const text = encodeBase64(u)
    expect(text).toBe(bytesToBase64(u))
    expect([...decodeBase64(text)]).toEqual(bytes)
  })

  it('uses the native codec when the engine has one', () => {
    const fromBase64 = vi.fn((t: string) => base64ToBytes(t))
    const toBase64 = vi.fn(function (this: Uint8Array) {
      return bytesToBase64(this)
    })
    Object.assign(Uint8Array, { fromBase64 })
    Object.assign(Uint8Array.prototype, { toBase64 })
    const u = new Uint8Array([1, 2, 3])
    expect(encodeBase64(u)).toBe('AQID')
    expect([...decodeBase64('AQID')]).toEqual([1, 2, 3])
    expect(toBase64).toHaveBeenCalledTimes(1)
    expect(fromBase64).toHaveBeenCalledWith('AQID')
  })
})

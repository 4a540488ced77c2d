import { afterEach, describe, expect, it, vi } from 'vitest'
import { blobToBase64, bytesToBase64, READ_FAILED } from '../src/lib/base64'

const decoded = (text: string) => [...Buffer.from(text, 'base64')]

describe('base64', () => {
  afterEach(() => {
    delete (Uint8Array.prototype as unknown as { toBase64?: unknown }).toBase64
  })

  it.each([
    [[], ''],
    [[0x66], 'Zg=='],
    [[0x66, 0x6f], 'Zm8='],
    [[0x66, 0x6f, 0x6f], 'Zm9v'],
    [[0xff, 0xfe, 0x00, 0x80], '//4AgA=='],
  ])('encodes %j as %s', (bytes, text) => {
    expect(bytesToBase64(new Uint8Array(bytes))).toBe(text)
  })

  it('encodes buffers larger than one chunk without line breaks', () => {
    const bytes = Array.from({ length: 100_003 }, (_, i) => (i * 31 + 7) & 0xff)
    const text = bytesToBase64(new Uint8Array(bytes))
    expect(text).not.toMatch(/\s/)
    expect(text.length).toBe(Math.ceil(bytes.length / 3) * 4)
    expect(decoded(text)).toEqual(bytes)
  })

  it('uses the native codec when the engine has one', () => {
    const toBase64 = vi.fn(function (this: Uint8Array) {
      return Buffer.from(this).toString('base64')
    })
    Object.assign(Uint8Array.prototype, { toBase64 })
    expect(bytesToBase64(new Uint8Array([1, 2, 3]))).toBe('AQID')
    expect(toBase64).toHaveBeenCalledTimes(1)
  })

  it('reads a blob, and fails with the read text when its bytes cannot be read', async () => {
    await expect(blobToBase64(new Blob([new Uint8Array([0xff, 0xfe, 0x00, 0x80])]))).resolves.toBe('//4AgA==')
    const unreadable = new Blob([new Uint8Array(1)])
    unreadable.arrayBuffer = () => Promise.reject(new Error('gone'))
    await expect(blobToBase64(unreadable)).rejects.toThrow(new Error(READ_FAILED))
  })
})

// Base64 through the engine's own codec where it has one: for a batch of photos it is
// many times faster than going through binary strings, which would stall the view.
import { base64ToBytes, bytesToBase64 } from './base64'

interface NativeBase64 {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>
}
interface NativeBytes {
  toBase64?: () => string
}

export function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as unknown as NativeBase64).fromBase64
  return native ? native.call(Uint8Array, text) : base64ToBytes(text)
}

export function encodeBase64(bytes: Uint8Array): string {
  const native = (bytes as unknown as NativeBytes).toBase64
  return native ? native.call(bytes) : bytesToBase64(bytes)
}

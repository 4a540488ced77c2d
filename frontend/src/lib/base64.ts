// Bytes as the base64 text that crosses the bridge: standard, "=" padded, no line breaks.
import { t } from '../i18n'
import zh from '../i18n/zh'

// In the program's own language, for those who compare with it; thrown in the language of the moment.
export const READ_FAILED = zh.errors.readFailed

const CHUNK = 0x8000

interface NativeBytes {
  toBase64?: () => string
}

/**
 * Through the engine's own codec where it has one: for a batch of photos it is many times faster
 * than going through binary strings, which would stall the view.
 */
export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as unknown as NativeBytes).toBase64
  if (native) return native.call(bytes)
  let binary = ''
  // Chunks keep String.fromCharCode below the engine's argument limit.
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK))
  }
  return btoa(binary)
}

export async function blobToBase64(blob: Blob): Promise<string> {
  let bytes: Uint8Array
  try {
    bytes = new Uint8Array(await blob.arrayBuffer())
  } catch {
    throw new Error(t('errors.readFailed'))
  }
  return bytesToBase64(bytes)
}

// Bytes of a blob as the base64 text that crosses the bridge.
import { encodeBase64 } from './nativeBase64'

export const READ_FAILED = '读取文件失败'

export async function blobToBase64(blob: Blob): Promise<string> {
  let bytes: Uint8Array
  try {
    bytes = new Uint8Array(await blob.arrayBuffer())
  } catch {
    throw new Error(READ_FAILED)
  }
  return encodeBase64(bytes)
}

// Where an item's source bytes are: in this view (a File), or held by the host. A file the host
// loaded stays there: the engines take it by reference and the views show or save it from its
// address, so a batch of photos never has to be copied into the web view.
import { t } from '../i18n'
import zh from '../i18n/zh'

/** A file the host holds until `ref` is released. */
export interface HeldFile {
  readonly name: string
  readonly type: string
  readonly size: number
  /** app:// address answering the bytes, as often as asked, until the host releases them. */
  readonly url: string
  readonly ref: number
}

export type SourceFile = File | HeldFile

/** The host's text for bytes it no longer holds, in the program's own language. */
export const IMAGE_RELEASED = zh.errors.imageReleased

export function isHeld(file: SourceFile): file is HeldFile {
  return !(file instanceof Blob)
}

/** The bytes of a source; a held file's are fetched from the host. Safe on the view's thread. */
export async function bytesOf(file: SourceFile): Promise<Blob> {
  if (!isHeld(file)) return file
  let answer: Response
  try {
    answer = await fetch(file.url)
  } catch {
    throw new Error(t('errors.imageReleased'))
  }
  // 410: the host still holds the file but cannot answer it as given, and says why.
  if (answer.status === 410) throw new Error((await answer.text().catch(() => '')) || t('errors.imageReleased'))
  if (!answer.ok) throw new Error(t('errors.imageReleased'))
  const blob = await answer.blob()
  return new File([blob], file.name, { type: file.type })
}

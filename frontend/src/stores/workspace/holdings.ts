// What the items hold outside this view's heap: preview handles, and files the host keeps for
// them. Each is released once, when no item and no running save needs it any more.
import { toRaw, watch, type Ref } from 'vue'
import { releaseHostRefs } from '../../bridge/enginePool'
import { releaseDistinct, type PreviewHandles } from '../../lib/previews'
import { isHeld, type SourceFile } from '../../lib/sourceFile'
import type { ImageItem } from './items'

export function createHoldings(previews: PreviewHandles, exporting: Ref<boolean>) {
  /** A held file is shown from the host's address; other bytes get a preview handle. */
  function previewOf(file: SourceFile): string {
    return isHeld(file) ? file.url : previews.create(file)
  }

  /** The files an item owns: its source and, when it is not the source, its output. */
  function ownedBy(item: ImageItem): SourceFile[] {
    const { file, resultBlob } = toRaw(item)
    return resultBlob && resultBlob !== file ? [file, resultBlob] : [file]
  }

  /** Releases the handles among `urls`; the addresses of held `files` are the host's to forget. */
  function releasePreviews(files: readonly SourceFile[], urls: readonly string[]): void {
    const addresses = new Set(files.filter(isHeld).map((f) => f.url))
    releaseDistinct(
      previews,
      urls.filter((url) => !addresses.has(url)),
    )
  }

  // Held files are released only once no save is reading them: a save takes the batch's outputs
  // when it starts and reads them one after another.
  const releaseAfterSave: SourceFile[] = []
  function releaseHeld(files: readonly SourceFile[]): void {
    if (exporting.value) releaseAfterSave.push(...files)
    else releaseHostRefs(files)
  }
  watch(exporting, (now) => {
    if (!now) releaseHostRefs(releaseAfterSave.splice(0))
  })

  return {
    previewOf,
    releasePreviews,
    releaseHeld,

    /** Drops the item's output, if it has its own, and the handle showing it (a kept original
     * is shown with the source's own). */
    dropResult(item: ImageItem): void {
      const owned = ownedBy(item)
      if (item.resultUrl && item.resultUrl !== item.fullUrl) releasePreviews(owned, [item.resultUrl])
      if (owned.length > 1) releaseHeld([owned[1]])
      item.resultBlob = null
      item.resultUrl = ''
    },

    /** Everything a removed item held. */
    releaseItem(item: ImageItem): void {
      const owned = ownedBy(item)
      releasePreviews(owned, [item.thumbUrl, item.fullUrl, item.resultUrl])
      releaseHeld(owned)
    },
  }
}

export type Holdings = ReturnType<typeof createHoldings>

// Taking results out of the batch: save all, overwrite the sources, copy one.
import type { Ref } from 'vue'
import * as host from '../../bridge/app'
import type { CompressedFile, OverwriteFile, SavedBytes } from '../../bridge/types'
import { t } from '../../i18n'
import { showError, showSuccess } from '../toast'
import { blobToBase64 } from '../../lib/base64'
import { errorMessage } from '../../lib/errors'
import { encodePng } from '../../lib/pngEncode'
import { bytesOf, isHeld, type SourceFile } from '../../lib/sourceFile'

export interface ExportDependencies {
  /** The result redrawn as PNG bytes (first frame of a GIF, an SVG at natural size). */
  encodePng?: (file: Blob) => Promise<Blob>
}

/** What the export actions read of an item. */
export interface ExportItem {
  status: string
  name: string
  outName: string
  sourcePath: string
  resultBlob: SourceFile | null
}

/** The overwrite's toast: how many files were written, and how many of them beside their
 * sources because the result has another format. */
export function overwriteDoneText(written: number, beside: number): string {
  const text = t('export.overwritten', { n: written }, written)
  return beside > 0 ? text + t('export.overwrittenBeside', { n: beside }, beside) : text
}

const finished = (i: ExportItem) => i.status === 'done' && !!i.resultBlob

export function createExportActions(
  images: readonly ExportItem[],
  exporting: Ref<boolean>,
  deps: ExportDependencies = {},
) {
  const toPng = deps.encodePng ?? encodePng

  /** One save or overwrite at a time; the flag is down again however it ends. */
  async function exclusive(failed: (message: string) => string, run: () => Promise<void>): Promise<void> {
    if (exporting.value) return
    exporting.value = true
    try {
      await run()
    } catch (e) {
      showError(failed(errorMessage(e)))
    } finally {
      exporting.value = false
    }
  }

  /** Both batch saves: which items, how each is named to the host, the host call and the texts. */
  async function saveBatch<F>(
    kind: {
      wanted: (i: ExportItem) => boolean
      nothing: string
      failed: (message: string) => string
      /** The toast's text for the files sent, in order, and the paths the host wrote them to. */
      done: (sent: readonly ExportItem[], written: readonly string[]) => string
      file: (i: ExportItem, bytes: SavedBytes) => F
      send: (files: F[]) => Promise<string[] | null>
      /** Runs once the host has written the files, with the items as they are now. */
      after?: (items: readonly ExportItem[], sent: readonly ExportItem[], written: readonly string[]) => void
    },
  ): Promise<void> {
    // The bytes are taken now: a crop or resize finishing during the save drops the item's result.
    const taken = images
      .filter((i) => finished(i) && kind.wanted(i))
      .map((i) => ({ item: { ...i }, blob: i.resultBlob!, live: i }))
    if (taken.length === 0) {
      showError(kind.nothing)
      return
    }
    await exclusive(kind.failed, async () => {
      const files: F[] = []
      // What the host holds it writes from there; only bytes of this view cross as base64.
      for (const { item, blob } of taken) {
        files.push(kind.file(item, isHeld(blob) ? { ref: blob.ref } : { content: await blobToBase64(blob) }))
      }
      const written = await kind.send(files)
      const sent = taken.map((x) => x.item)
      if (written) kind.after?.(taken.map((x) => x.live), sent, written)
      if (written && written.length > 0) showSuccess(kind.done(sent, written))
    })
  }

  return {
    exportAll: () =>
      saveBatch<CompressedFile>({
        wanted: () => true,
        nothing: t('export.nothingToExport'),
        failed: (message) => t('export.saveFailed', { message }),
        done: (_, written) => t('export.saved', { n: written.length }, written.length),
        // The host finds the folder below the dropped one from its own record of the source.
        file: (i, bytes) => ({ filename: i.outName || i.name, source: i.sourcePath, ...bytes }),
        send: host.saveCompressedImages,
      }),

    overwriteAll: () =>
      saveBatch<OverwriteFile>({
        wanted: (i) => i.sourcePath !== '',
        nothing: t('export.nothingToOverwrite'),
        failed: (message) => t('export.overwriteFailed', { message }),
        // The host answers one path per file, in order; a result of another format went beside
        // its source under a new path.
        done: (sent, written) =>
          overwriteDoneText(
            written.length,
            written.filter((path, n) => sent[n] !== undefined && path !== sent[n].sourcePath).length,
          ),
        file: (i, bytes) => ({ path: i.sourcePath, filename: i.outName || i.name, ...bytes }),
        send: host.saveOverwriteImages,
        // The new file is the item's source from now on: a second overwrite replaces it.
        after: (items, sent, written) => {
          if (written.length !== sent.length) return
          items.forEach((item, n) => {
            if (item.sourcePath === sent[n].sourcePath) item.sourcePath = written[n]
          })
        },
      }),

    /** Runs beside a save: it does not look at the exporting flag. */
    async copyImage(item: ExportItem | null | undefined): Promise<void> {
      const result = item?.resultBlob
      if (!result) {
        showError(t('export.nothingToCopy'))
        return
      }
      try {
        const png = await toPng(await bytesOf(result))
        await host.copyImageToClipboard(await blobToBase64(png))
        showSuccess(t('export.copied'))
      } catch (e) {
        showError(t('export.copyFailed', { message: errorMessage(e) }))
      }
    },
  }
}

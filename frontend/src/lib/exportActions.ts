// Taking results out of the batch: save all, overwrite the sources, copy one.
import type { Ref } from 'vue'
import * as host from '../bridge/app'
import type { CompressedFile, OverwriteFile } from '../bridge/types'
import { showError, showSuccess } from '../stores/toast'
import { blobToBase64 } from './blobBase64'
import { errorMessage } from './errors'
import { encodePng } from './pngEncode'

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
  resultBlob: Blob | null
}

export const NOTHING_TO_EXPORT = '没有可导出的处理结果'
export const NOTHING_TO_OVERWRITE = '没有可覆盖的图片（需从本地打开或拖入图片）'
export const NOTHING_TO_COPY = '没有可复制的压缩结果'

const finished = (i: ExportItem) => i.status === 'done' && !!i.resultBlob

export function createExportActions(
  images: readonly ExportItem[],
  exporting: Ref<boolean>,
  deps: ExportDependencies = {},
) {
  const toPng = deps.encodePng ?? encodePng

  /** One save or overwrite at a time; the flag is down again however it ends. */
  async function exclusive(failurePrefix: string, run: () => Promise<void>): Promise<void> {
    if (exporting.value) return
    exporting.value = true
    try {
      await run()
    } catch (e) {
      showError(failurePrefix + errorMessage(e))
    } finally {
      exporting.value = false
    }
  }

  return {
    async exportAll(): Promise<void> {
      const items = images.filter(finished)
      if (items.length === 0) {
        showError(NOTHING_TO_EXPORT)
        return
      }
      await exclusive('保存失败：', async () => {
        const files: CompressedFile[] = []
        for (const i of items) {
          files.push({ filename: i.outName || i.name, content: await blobToBase64(i.resultBlob!) })
        }
        const written = await host.saveCompressedImages(files)
        if (written && written.length > 0) showSuccess(`已保存 ${written.length} 个文件`)
      })
    },

    async overwriteAll(): Promise<void> {
      const items = images.filter((i) => finished(i) && i.sourcePath !== '')
      if (items.length === 0) {
        showError(NOTHING_TO_OVERWRITE)
        return
      }
      await exclusive('覆盖失败：', async () => {
        const files: OverwriteFile[] = []
        for (const i of items) {
          files.push({ path: i.sourcePath, content: await blobToBase64(i.resultBlob!) })
        }
        const written = await host.saveOverwriteImages(files)
        if (written && written.length > 0) showSuccess(`已覆盖 ${written.length} 个文件`)
      })
    },

    /** Runs beside a save: it does not look at the exporting flag. */
    async copyImage(item: ExportItem | null | undefined): Promise<void> {
      const result = item?.resultBlob
      if (!result) {
        showError(NOTHING_TO_COPY)
        return
      }
      try {
        const png = await toPng(result)
        await host.copyImageToClipboard(await blobToBase64(png))
        showSuccess('已复制到剪贴板')
      } catch (e) {
        showError('复制失败：' + errorMessage(e))
      }
    },
  }
}

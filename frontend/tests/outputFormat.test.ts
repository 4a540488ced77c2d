// Results in another format than their source: the names the rows show and the saves send, and
// an overwrite that writes them beside their sources.
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { DEFAULT_SETTINGS } from '../src/lib/settings'
import { toasts } from '../src/stores/toast'
import { createWorkspace, WORKSPACE_KEY } from '../src/stores/workspace'
import BatchList from '../src/views/BatchList.vue'
import { bytesFile, countingPreviews, manualPool } from './batchFakes'
import { installFakeHost } from './fakeHost'

const shown = () => toasts.map((t) => [t.type, t.message])

/** a.jpg comes out as a smaller WebP, b.png as a larger one (its source is kept), c.gif keeps
 * its format. */
async function webpBatch() {
  const { pool, calls } = manualPool()
  const settings = reactive({ current: { ...DEFAULT_SETTINGS, outputFormat: 'webp' as const }, ready: () => Promise.resolve() })
  const ws = createWorkspace({ pool, previews: countingPreviews(), thumbnail: vi.fn(async () => ({ width: 40, height: 30 })), settings })
  ws.addFiles([
    { file: bytesFile('a.jpg', 100), sourcePath: '/src/a.jpg' },
    { file: bytesFile('b.png', 100), sourcePath: '/src/b.png' },
    { file: bytesFile('c.gif', 100), sourcePath: '/src/c.gif' },
  ])
  const view = mount(BatchList, { global: { provide: { [WORKSPACE_KEY as symbol]: ws } } })
  await flushPromises()
  const rows = () => view.findAll('.row').map((r) => [r.get('[data-testid="row-name"]').text(), r.get('.result').text()])
  const pending = rows()
  const by = (name: string) => calls.find((c) => c.file.name === name)!
  await by('a.jpg').succeed('a.webp', 40, { mimeType: 'image/webp' })
  await by('b.png').succeed('b.webp', 150, { mimeType: 'image/webp' })
  await by('c.gif').succeed('c.gif', 50, { mimeType: 'image/gif' })
  await flushPromises()
  return { ws, calls, view, rows, pending }
}

beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  toasts.splice(0)
  document.body.innerHTML = ''
  delete window.webkit
})

describe('a result in another format', () => {
  it('is asked of the engines and its name shows in the row once it is done', async () => {
    const { calls, rows, pending, view } = await webpBatch()
    expect(calls.map((c) => c.ops.compress?.outputFormat)).toEqual(['webp', 'webp', 'webp'])
    expect(pending).toEqual([
      ['a.jpg', '—'],
      ['b.png', '—'],
      ['c.gif', '—'],
    ])
    expect(rows()).toEqual([
      ['a.webp', '40 B'],
      ['b.png', '100 B'],
      ['c.gif', '50 B'],
    ])
    view.unmount()
  })

  it('is exported under its own name', async () => {
    const { ws, view } = await webpBatch()
    const h = installFakeHost({ SaveCompressedImages: () => ['/dl/a.webp', '/dl/b.png', '/dl/c.gif'] })
    await ws.exportAll()
    const [files] = h.calls[0].args as [{ filename: string; source: string }[]]
    expect(files.map((f) => [f.filename, f.source])).toEqual([
      ['a.webp', '/src/a.jpg'],
      ['b.png', '/src/b.png'],
      ['c.gif', '/src/c.gif'],
    ])
    view.unmount()
  })

  it('goes beside its source on overwrite, which then names the new file for the next one', async () => {
    const { ws, view } = await webpBatch()
    const beside: Record<string, string> = { '/src/a.jpg': '/src/a.webp' }
    const h = installFakeHost({
      SaveOverwriteImages: (files: { path: string }[]) => files.map((f) => beside[f.path] ?? f.path),
    })
    await ws.overwriteAll()
    const sent = () => (h.calls.at(-1)!.args as [{ path: string; filename: string }[]])[0].map((f) => [f.path, f.filename])
    expect(sent()).toEqual([
      ['/src/a.jpg', 'a.webp'],
      ['/src/b.png', 'b.png'],
      ['/src/c.gif', 'c.gif'],
    ])
    expect(ws.images.map((i) => i.sourcePath)).toEqual(['/src/a.webp', '/src/b.png', '/src/c.gif'])
    expect(shown()).toEqual([['success', '已覆盖 3 个文件，其中 1 个以新格式写在原文件旁']])

    toasts.splice(0)
    await ws.overwriteAll()
    expect(sent()[0]).toEqual(['/src/a.webp', 'a.webp'])
    expect(ws.images.map((i) => i.sourcePath)).toEqual(['/src/a.webp', '/src/b.png', '/src/c.gif'])
    expect(shown()).toEqual([['success', '已覆盖 3 个文件']])
    view.unmount()
  })

  // The answer names one path per file sent; one that does not fit that is not matched to items.
  it('keeps the items\' sources when the host answers another number of paths', async () => {
    const { ws, view } = await webpBatch()
    installFakeHost({ SaveOverwriteImages: () => ['/src/a.webp'] })
    await ws.overwriteAll()
    expect(ws.images.map((i) => i.sourcePath)).toEqual(['/src/a.jpg', '/src/b.png', '/src/c.gif'])
    view.unmount()
  })
})

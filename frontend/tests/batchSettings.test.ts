// What the batch list shows of the settings: the offer to compress again after a change, the
// overwrite button's hint, and the mark of a row with its own quality.
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { DEFAULT_SETTINGS, type Settings } from '../src/lib/settings'
import { createWorkspace, WORKSPACE_KEY } from '../src/stores/workspace'
import BatchList from '../src/views/BatchList.vue'
import { bytesFile, countingPreviews, manualPool } from './batchFakes'

let current: VueWrapper | null = null
afterEach(() => {
  current?.unmount()
  current = null
})

async function finishedList(names: string[], start: Partial<Settings> = {}) {
  const { pool, calls } = manualPool()
  const settings = reactive({ current: { ...DEFAULT_SETTINGS, ...start }, ready: () => Promise.resolve() })
  const ws = createWorkspace({
    pool,
    previews: countingPreviews(),
    thumbnail: vi.fn(async () => ({ width: 40, height: 30 })),
    settings,
  })
  ws.addFiles(names.map((n) => bytesFile(n, 100)))
  for (const c of [...calls]) await c.succeed(c.file.name, 50)
  const view = mount(BatchList, { global: { provide: { [WORKSPACE_KEY as symbol]: ws } } })
  current = view
  await flushPromises()
  return { ws, calls, settings, view }
}

const offer = (view: VueWrapper) => view.find('[data-testid="outdated"]')
const footerButton = (view: VueWrapper, text: string) => view.findAll('.footer button').find((b) => b.text() === text)

describe('the offer to compress again', () => {
  it.each<[string, Partial<Settings>, boolean]>([
    ['a quality', { jpegQuality: 90 }, true],
    ['the minimum saving', { minSaving: 10 }, true],
    ['the export folder', { exportFolder: '/out' }, false],
    ['kept folders', { keepFolders: true }, false],
    ['the trash', { trashOriginals: true }, false],
    ['the output format', { outputFormat: 'avif' }, true],
    ['the quality of a format not in use', { webpQuality: 10 }, false],
  ])('after a change of %s: shown %s', async (_, change, shown) => {
    const { view, settings } = await finishedList(['a.jpg', 'b.png'])
    expect(offer(view).exists()).toBe(false)
    Object.assign(settings.current, change)
    await flushPromises()
    expect(offer(view).exists()).toBe(shown)
    if (shown) expect(offer(view).text()).toBe('设置已更改 按新设置重新压缩')
  })

  it('compresses the outdated images again with the new settings and then goes away', async () => {
    const { view, settings, calls, ws } = await finishedList(['a.jpg', 'b.png'])
    settings.current.pngQuality = 40
    await flushPromises()
    await footerButton(view, '按新设置重新压缩')!.trigger('click')
    expect(calls.slice(2).map((c) => [c.file.name, c.ops.compress?.pngQuality])).toEqual([['b.png', 40]])
    expect(offer(view).exists()).toBe(false)
    expect(ws.images.map((i) => i.status)).toEqual(['done', 'working'])
    await calls[2].succeed('b.png', 30)
    await flushPromises()
    expect(view.findAll('.row .result').map((r) => r.text())).toEqual(['50 B', '30 B'])
    expect(offer(view).exists()).toBe(false)
  })

  it('goes away again when the settings return to those the images were compressed with', async () => {
    const { view, settings } = await finishedList(['a.jpg'])
    settings.current.jpegQuality = 90
    await flushPromises()
    expect(offer(view).exists()).toBe(true)
    settings.current.jpegQuality = 70
    await flushPromises()
    expect(offer(view).exists()).toBe(false)
  })
})

describe('the overwrite button', () => {
  it.each([
    [false, '将处理结果写回原文件（不可撤销）'],
    [true, '将处理结果写回原文件（原图先移到回收站，可恢复）'],
  ])('with the trash %s says %s', async (trashOriginals, hint) => {
    const { view } = await finishedList(['a.jpg'], { trashOriginals })
    expect(footerButton(view, '覆盖原图')!.attributes('title')).toBe(hint)
  })
})

describe('a row with its own quality', () => {
  it.each([
    ['a.jpg', 85, '质量 85', '此图片单独设置了压缩质量'],
    ['b.png', 30, '质量 30', '此图片单独设置了压缩质量'],
    ['c.gif', 64, '颜色 64', '此图片单独设置了颜色数'],
  ])('%s at %i is marked "%s"', async (name, own, text, title) => {
    const { view, ws, calls } = await finishedList([name])
    const mark = () => view.find('[data-testid="own-quality"]')
    expect(mark().exists()).toBe(false)
    ws.setOwnQuality(ws.images[0], own)
    await calls[1].succeed(name, 40)
    await flushPromises()
    expect(mark().text()).toBe(text)
    expect(mark().attributes('title')).toBe(title)
    // The size line keeps its own text beside the mark.
    expect(view.get('.dims').text()).toBe('40×30')
    ws.setOwnQuality(ws.images[0], null)
    await flushPromises()
    expect(mark().exists()).toBe(false)
  })

  it('an SVG has no quality to mark', async () => {
    const { view, ws } = await finishedList(['d.svg'])
    ws.setOwnQuality(ws.images[0], 50)
    await flushPromises()
    expect(view.find('[data-testid="own-quality"]').exists()).toBe(false)
  })
})

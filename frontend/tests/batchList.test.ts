import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toasts } from '../src/stores/toast'
import { createWorkspace, WORKSPACE_KEY } from '../src/stores/workspace'
import BatchList from '../src/views/BatchList.vue'
import { createArming } from '../src/views/batch/arming'
import { listHeight, rowWindow } from '../src/views/batch/rowWindow'
import { bytesFile, countingPreviews, manualPool } from './batchFakes'
import { installFakeHost } from './fakeHost'

function setup(probe = async () => ({ width: 0, height: 0 })) {
  const { pool, calls } = manualPool()
  const ws = createWorkspace({ pool, previews: countingPreviews(), thumbnail: probe })
  const view = mount(BatchList, { global: { provide: { [WORKSPACE_KEY as symbol]: ws } } })
  return { ws, calls, view }
}

const rows = (view: VueWrapper) => view.findAll('.row')
const cells = (view: VueWrapper) =>
  rows(view).map((r) => [
    r.find('.name').text(),
    r.find('.dims').text(),
    r.findAll('.size')[0].text(),
    r.find('.result').text(),
    r.find('.badge').text(),
    r.find('.badge').classes().find((c) => c !== 'badge'),
  ])
const footerText = (view: VueWrapper) =>
  view
    .findAll('.footer > span')
    .map((s) => s.text())
    .filter(Boolean)
    .join(' ')
const button = (view: VueWrapper, text: string) => view.findAll('.footer button').find((b) => b.text() === text)!

let current: VueWrapper | null = null
beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  current?.unmount()
  current = null
  vi.useRealTimers()
  delete window.webkit
  toasts.splice(0)
})

describe('empty batch', () => {
  it.each([
    ['while the engines load', false, true],
    ['once they are ready', true, false],
  ])('shows the panel %s', async (_, ready, loadingShown) => {
    const { ws, view } = setup()
    current = view
    ws.enginesReady = ready
    await flushPromises()
    expect(view.find('.empty').exists()).toBe(true)
    expect(view.find('.footer').exists()).toBe(false)
    expect(view.get('.title').text()).toBe('拖入图片，开始压缩')
    expect(view.get('.hint').text()).toBe('支持粘贴截图、拖拽图片或整个文件夹')
    expect(view.find('.loading').exists()).toBe(loadingShown)
    if (loadingShown) expect(view.get('.loading').text()).toBe('正在加载处理引擎...')
    expect(view.findAll('.chip').map((c) => c.text())).toEqual(['JPG', 'PNG', 'GIF', 'SVG'])
  })

  it.each([
    ['does nothing while the engines are not ready', false, []],
    ['opens the dialog once they are ready', true, ['OpenImageFiles']],
  ])('a click on the panel %s', async (_, ready, methods) => {
    const host = installFakeHost({ OpenImageFiles: () => [] })
    const { ws, view } = setup()
    current = view
    ws.enginesReady = ready
    await view.get('.empty').trigger('click')
    await flushPromises()
    expect(host.calls.map((c) => c.method)).toEqual(methods)
  })
})

describe('rows', () => {
  it('shows each status with its sizes, badge and change text', async () => {
    const { ws, calls, view } = setup()
    current = view
    ws.addFiles([
      bytesFile('done.jpg', 1000),
      bytesFile('kept.png', 2000),
      bytesFile('fail.png', 1500),
      bytesFile('one.gif', 100_000),
      bytesFile('wait.gif', 10),
    ])
    const by = (n: string) => calls.find((c) => c.file.name === n)!
    await by('done.jpg').succeed('done.jpg', 368)
    await by('kept.png').succeed('kept.png', 2000)
    await by('fail.png').fail('坏文件')
    await flushPromises()
    ws.images[3].width = 1920
    ws.images[3].height = 1080
    await flushPromises()
    expect(cells(view)).toEqual([
      ['done.jpg', '读取尺寸中…', '1.0KB', '368 B', '-63.2%', 'green'],
      ['kept.png', '读取尺寸中…', '2.0KB', '2.0KB', '0%', 'green'],
      ['fail.png', '读取尺寸中…', '1.5KB', '—', '失败', 'red'],
      ['one.gif', '1920×1080', '100.0KB', '—', '处理中', 'blue'],
      ['wait.gif', '读取尺寸中…', '10 B', '—', '待处理', 'muted'],
    ])
    await by('one.gif').succeed('one.gif', 99_000)
    await flushPromises()
    expect(cells(view)[3].slice(3)).toEqual(['99.0KB', '-1.0%', 'green'])
  })

  it('shows a new item in the same moment it is added, its picture once the thumbnail is made', async () => {
    const copy = new Blob([new Uint8Array(2)], { type: 'image/png' })
    const { ws, view } = setup(async () => ({ width: 0, height: 0, pixels: copy }))
    current = view
    ws.addFiles([bytesFile('a.gif', 1), bytesFile('b.gif', 1)])
    await view.vm.$nextTick()
    expect(rows(view).map((r) => r.find('.badge').text())).toEqual(['处理中', '待处理'])
    expect(rows(view)[0].attributes('title')).toBe('a.gif')
    // The full-size file is never shown in the row: nothing until the thumbnail is there.
    expect(rows(view)[0].find('img').exists()).toBe(false)
    await flushPromises()
    expect(ws.images[0].thumbUrl).not.toBe(ws.images[0].fullUrl)
    expect(rows(view)[0].get('img').attributes()).toMatchObject({ src: ws.images[0].thumbUrl, draggable: 'false' })
  })

  it('offers copy only for a finished item; details and removal always', async () => {
    const { ws, calls, view } = setup()
    current = view
    ws.addFiles([bytesFile('a.png', 100), bytesFile('b.png', 100), bytesFile('c.png', 100)])
    await calls[0].succeed('a.png', 10)
    await calls[1].fail('x')
    await flushPromises()
    const tips = rows(view)[0].findAll('.act').map((b) => b.attributes('title'))
    expect(tips).toEqual(['复制压缩结果到剪贴板', '打开详情', '移除'])
    const disabled = rows(view).map((r) => r.findAll('.act').map((b) => b.attributes('disabled') !== undefined))
    expect(disabled).toEqual([
      [false, false, false],
      [true, false, false],
      [true, false, false],
    ])
  })

  it('opens the detail by double-click or the details button, and removes without reaching the row', async () => {
    const { ws, view } = setup()
    current = view
    ws.addFiles([bytesFile('a.png', 1), bytesFile('b.png', 1)])
    await flushPromises()
    await rows(view)[1].trigger('dblclick')
    expect(ws.detailId).toBe(2)
    ws.closeDetail()
    await rows(view)[0].findAll('.act')[1].trigger('click')
    expect(ws.detailId).toBe(1)
    await rows(view)[0].findAll('.act')[2].trigger('click')
    expect(ws.detailId).toBeNull()
    expect(ws.images.map((i) => i.name)).toEqual(['b.png'])
    await rows(view)[0].find('.actions').trigger('dblclick')
    expect(ws.detailId).toBeNull()
  })

  it('copies a finished result from its row', async () => {
    installFakeHost({ CopyImageToClipboard: () => null })
    const { pool, calls } = manualPool()
    const ws = createWorkspace({
      pool,
      previews: countingPreviews(),
      thumbnail: async () => ({ width: 0, height: 0 }),
      encodePng: async () => new Blob([new Uint8Array(1)], { type: 'image/png' }),
    })
    const view = mount(BatchList, { global: { provide: { [WORKSPACE_KEY as symbol]: ws } } })
    current = view
    ws.addFiles([bytesFile('a.png', 100)])
    await calls[0].succeed('a.png', 10)
    await flushPromises()
    await rows(view)[0].findAll('.act')[0].trigger('click')
    await flushPromises()
    expect(toasts.map((t) => t.message)).toEqual(['已复制到剪贴板'])
    expect(ws.detailId).toBeNull()
  })
})

describe('footer', () => {
  it('counts items and finished ones; the save buttons wait for a finished item', async () => {
    const { ws, calls, view } = setup()
    current = view
    ws.addFiles([bytesFile('a.gif', 100_000), bytesFile('b.gif', 300_000), bytesFile('c.gif', 1)])
    await flushPromises()
    expect(footerText(view)).toBe('3 张 · 0 完成 处理中…')
    expect(view.find('.save').exists()).toBe(false)
    expect(view.find('.spinner').exists()).toBe(true)
    expect(['导出全部', '覆盖原图', '清空'].map((t) => button(view, t).attributes('disabled') !== undefined)).toEqual([
      true,
      true,
      false,
    ])
    await calls[0].succeed('a.gif', 50_000)
    await calls[1].succeed('b.gif', 150_000)
    await calls[2].succeed('c.gif', 1)
    await flushPromises()
    expect(view.get('.save').text()).toBe('节省 50.0%')
    expect(footerText(view)).toBe('3 张 · 3 完成 节省 50.0%')
    expect(view.find('.spinner').exists()).toBe(false)
    expect(button(view, '导出全部').attributes('disabled')).toBeUndefined()
    expect(button(view, '覆盖原图').attributes('title')).toBe('将处理结果写回原文件（不可撤销）')
  })

  it('clears at once while items work and shows the empty panel', async () => {
    const { ws, view } = setup()
    current = view
    ws.addFiles([bytesFile('a.gif', 1), bytesFile('b.gif', 1)])
    await flushPromises()
    await button(view, '清空').trigger('click')
    expect(ws.images).toHaveLength(0)
    expect(view.find('.empty').exists()).toBe(true)
  })

  it('exports through the store', async () => {
    const host = installFakeHost({ SaveCompressedImages: () => ['/dl/a.png'] })
    const { ws, calls, view } = setup()
    current = view
    ws.addFiles([bytesFile('a.png', 100)])
    await calls[0].succeed('a.png', 10)
    await flushPromises()
    await button(view, '导出全部').trigger('click')
    await flushPromises()
    expect(host.calls.map((c) => c.method)).toEqual(['SaveCompressedImages'])
    expect(toasts.map((t) => t.message)).toEqual(['已保存 1 个文件'])
  })
})

describe('overwrite arming', () => {
  async function armedView() {
    const host = installFakeHost({ SaveOverwriteImages: (files: { path: string }[]) => files.map((f) => f.path) })
    const { ws, calls, view } = setup()
    current = view
    ws.addFiles([{ file: bytesFile('a.png', 100), sourcePath: '/p/a.png' }])
    await calls[0].succeed('a.png', 10)
    await flushPromises()
    const btn = () => view.findAll('.footer button')[1]
    vi.useFakeTimers()
    return { ws, host, view, btn, calls }
  }

  it('a second click within 3 s writes the results and disarms', async () => {
    const { host, btn } = await armedView()
    await btn().trigger('click')
    expect(btn().text()).toBe('确认覆盖？')
    expect(btn().classes()).toContain('armed')
    await vi.advanceTimersByTimeAsync(2999)
    await btn().trigger('click')
    await flushPromises()
    expect(btn().text()).toBe('覆盖原图')
    expect(btn().classes()).not.toContain('armed')
    expect(host.calls.map((c) => c.args)).toEqual([[[{ path: '/p/a.png', filename: 'a.png', content: expect.any(String) }]]])
    expect(toasts.map((t) => t.message)).toEqual(['已覆盖 1 个文件'])
  })

  it('waiting 3 s disarms without writing', async () => {
    const { host, btn, view } = await armedView()
    await btn().trigger('click')
    await vi.advanceTimersByTimeAsync(3000)
    await view.vm.$nextTick()
    expect(btn().text()).toBe('覆盖原图')
    await btn().trigger('click')
    expect(btn().text()).toBe('确认覆盖？')
    expect(host.calls).toHaveLength(0)
  })

  it('disarms when the button becomes disabled, so one click later does not write', async () => {
    const { ws, host, btn, view, calls } = await armedView()
    await btn().trigger('click')
    // The finished item goes and a new one is still working: nothing to overwrite for a while.
    ws.addFiles([{ file: bytesFile('b.png', 100), sourcePath: '/p/b.png' }])
    ws.removeImage(ws.images[0])
    await view.vm.$nextTick()
    expect(btn().attributes('disabled')).toBeDefined()
    expect(btn().text()).toBe('覆盖原图')
    vi.useRealTimers()
    await calls[1].succeed('b.png', 10)
    await flushPromises()
    expect(btn().text()).toBe('覆盖原图')
    await btn().trigger('click')
    await flushPromises()
    expect(btn().text()).toBe('确认覆盖？')
    expect(host.calls).toHaveLength(0)
  })
})

describe('arming', () => {
  it('restarts nothing after it acted, and a cancel leaves no timer behind', () => {
    vi.useFakeTimers()
    const action = vi.fn()
    const arming = createArming(action, 3000)
    arming.click()
    expect(vi.getTimerCount()).toBe(1)
    arming.click()
    expect(action).toHaveBeenCalledTimes(1)
    expect(vi.getTimerCount()).toBe(0)
    arming.click()
    arming.cancel()
    expect(vi.getTimerCount()).toBe(0)
    expect(arming.armed.value).toBe(true)
  })

  it('unmounting the view cancels a pending timer', async () => {
    const { ws, calls, view } = setup()
    ws.addFiles([bytesFile('a.png', 100)])
    await calls[0].succeed('a.png', 10)
    await flushPromises()
    vi.useFakeTimers()
    await view.findAll('.footer button')[1].trigger('click')
    expect(vi.getTimerCount()).toBe(1)
    view.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })
})


describe('row window', () => {
  it.each([
    ['before the list is measured', 0, 0, 500, [0, 40]],
    ['a short batch', 0, 600, 5, [0, 5]],
    ['the top of a long batch', 0, 600, 500, [0, 32]],
    ['still within the first block', 300, 600, 500, [0, 32]],
    ['into the second block', 500, 600, 500, [0, 48]],
    ['the middle, whole blocks with a spare either side', 68 * 100, 600, 500, [80, 128]],
    ['the end', 68 * 495, 600, 500, [464, 500]],
    ['scrolled past a shrunken batch', 68 * 400, 600, 10, [10, 10]],
  ])('%s', (_, top, viewport, count, range) => {
    const r = rowWindow(top, viewport, count)
    expect([r.start, r.end]).toEqual(range)
  })

  it.each([
    [0, 0],
    [1, 62],
    [500, 500 * 68 - 6],
  ])('%d rows make a track of %d px', (count, px) => {
    expect(listHeight(count)).toBe(px)
  })

  it('renders only the rows near the visible part and follows scrolling', async () => {
    const { ws, view } = setup()
    current = view
    ws.addFiles(Array.from({ length: 200 }, (_, i) => bytesFile(`p${i}.svg`, 1)))
    await flushPromises()
    expect(rows(view)).toHaveLength(40)
    const list = view.get('.rows').element as HTMLElement
    Object.defineProperty(list, 'clientHeight', { configurable: true, value: 600 })
    list.scrollTop = 68 * 100
    await view.get('.rows').trigger('scroll')
    const names = rows(view).map((r) => r.find('.name').text())
    expect(names[0]).toBe('p80.svg')
    expect(names.at(-1)).toBe('p127.svg')
    expect(view.get('.track').attributes('style')).toContain(`height: ${200 * 68 - 6}px`)
    expect((view.findAll('.place')[0].element as HTMLElement).style.top).toBe(`${80 * 68}px`)
  })
})

// The views in English: what the key views show has no Chinese left (file names are ASCII here),
// counts and savings read as English, and the language follows the page's address, the setting
// and the system as the host reports them, switching at once when the setting is changed.
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { chosenLanguage, pageLanguage, setLanguage, type Language, type LanguageSetting } from '../src/i18n'
import { savingsText } from '../src/lib/formatSize'
import { DEFAULT_SETTINGS, readSettings, type Settings } from '../src/lib/settings'
import { createSettings, SETTINGS_KEY } from '../src/stores/settings'
import { toasts } from '../src/stores/toast'
import { closeUpdate, update } from '../src/stores/update'
import { closeWish, openWish } from '../src/stores/wish'
import { createWorkspace, WORKSPACE_KEY } from '../src/stores/workspace'
import App from '../src/views/App.vue'
import BatchList from '../src/views/BatchList.vue'
import SettingsModal from '../src/views/SettingsModal.vue'
import ToastHost from '../src/views/ToastHost.vue'
import UpdateModal from '../src/views/UpdateModal.vue'
import WishModal from '../src/views/WishModal.vue'
import { bytesFile, countingPreviews, manualPool } from './batchFakes'
import { openDetail } from './detailHarness'
import { installFakeHost } from './fakeHost'

const CHINESE = /[\p{Script=Han}\u3000-\u303f\uff00-\uffef]/gu

// Names rather than texts: a language named in its own language, and the default folder's name.
const NAMES = [/<option[^>]*>中文<\/option>/g, /图片压缩-下载/g]

/** The Chinese characters in a view's markup, attributes (titles, placeholders, labels) included. */
const chineseIn = (view: VueWrapper) => NAMES.reduce((html, name) => html.replace(name, ''), view.html()).match(CHINESE) ?? []

const hostBasics = {
  GetAppVersion: () => '26.09.081007',
  WindowIsMaximised: () => false,
  InitEnginePool: () => null,
  EnginesReady: () => true,
  CheckAppUpdate: () => ({ hasUpdate: false }),
  TakeLaunchPaths: () => [],
  LoadSettings: () => ({ settings: DEFAULT_SETTINGS, problem: '' }),
}

let mounted: VueWrapper[] = []
const keep = (view: VueWrapper) => (mounted.push(view), view)

beforeEach(() => {
  toasts.splice(0)
})
afterEach(() => {
  mounted.forEach((v) => v.unmount())
  mounted = []
  setLanguage('zh')
  toasts.splice(0)
  closeWish()
  update.updateForced = false
  closeUpdate()
  delete window.webkit
  document.body.innerHTML = ''
})

describe('which language', () => {
  it.each([
    ['', 'zh'],
    ['?lang=en', 'en'],
    ['?lang=zh', 'zh'],
    ['?x=1&lang=en', 'en'],
    ['?lang=fr', 'zh'],
    ['?lang=EN', 'zh'],
  ])('the address "%s" starts the page in %s', (search, language) => {
    expect(pageLanguage(search)).toBe(language)
  })

  it.each<[LanguageSetting, Language, Language]>([
    ['auto', 'zh', 'zh'],
    ['auto', 'en', 'en'],
    ['zh', 'en', 'zh'],
    ['en', 'zh', 'en'],
  ])('the setting %s on a system speaking %s gives %s', (setting, system, language) => {
    expect(chosenLanguage(setting, system)).toBe(language)
  })

  it.each([
    ['en', 'en'],
    ['zh', 'zh'],
    ['auto', 'auto'],
    ['fr', 'auto'],
    [1, 'auto'],
    [undefined, 'auto'],
  ])('a stored language %s reads as %s', (stored, read) => {
    expect(readSettings({ ...DEFAULT_SETTINGS, language: stored }).language).toBe(read)
  })

  it('sets the document language and title with the texts', () => {
    setLanguage('en')
    expect([document.documentElement.lang, document.title]).toEqual(['en', 'Muhe Image Compressor'])
    setLanguage('zh')
    expect([document.documentElement.lang, document.title]).toEqual(['zh-CN', '沐禾图片压缩'])
  })
})

describe('the views in English', () => {
  beforeEach(() => setLanguage('en'))

  it('the empty window', async () => {
    installFakeHost({ ...hostBasics, EnginesReady: () => false })
    const root = keep(mount(App, { attachTo: document.body }))
    await flushPromises()
    expect(root.get('.topbar .title').text()).toBe('Muhe Image Compressor')
    expect(root.get('.empty .title').text()).toBe('Drop images here to compress them')
    expect(root.get('.empty .loading').text()).toBe('Loading the compression engines...')
    expect(chineseIn(root)).toEqual([])
  })

  it('the list: rows in every state, the footer and its counts', async () => {
    const { pool, calls } = manualPool()
    const ws = createWorkspace({ pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }) })
    const view = keep(mount(BatchList, { global: { provide: { [WORKSPACE_KEY as symbol]: ws } } }))
    ws.addFiles([bytesFile('a.gif', 100_000), bytesFile('b.png', 2000), bytesFile('c.png', 1500), bytesFile('d.gif', 10), bytesFile('e.gif', 10)])
    await flushPromises()
    const footer = () =>
      view
        .findAll('.footer > span')
        .map((s) => s.text())
        .filter(Boolean)
        .join(' ')
    expect(footer()).toBe('5 images · 0 done Working…')
    await calls[0].succeed('a.gif', 50_000)
    await calls[1].fail('bad file')
    await flushPromises()
    const badges = view.findAll('.badge').map((b) => b.text())
    expect(badges).toEqual(['-50.0%', 'Failed', 'Working', 'Working', 'Waiting'])
    expect(view.findAll('.dims').map((d) => d.text())).toContain('Reading size…')
    expect(view.get('.footer .save').text()).toBe('50.0% saved')
    expect(chineseIn(view)).toEqual([])
    ws.clearAll()
    ws.addFiles([bytesFile('e.gif', 10)])
    await flushPromises()
    expect(footer()).toBe('1 image · 0 done Working…')
  })

  it('the detail dialog with its crop and resize bars', async () => {
    const { view, tasks } = await openDetail({ name: 'photo.jpg', bytes: 2000 })
    keep(view)
    expect(view.get('[data-testid="status-text"]').text()).toBe('Working…')
    await tasks[0].succeed('photo.jpg', 500)
    expect(view.get('[data-testid="status-text"]').text()).toMatch(/^2\.0KB → 500 B\s*-75\.0%$/)
    expect(chineseIn(view)).toEqual([])
    await view.get('[data-testid="toggle-crop"]').trigger('click')
    expect(view.get('[data-testid="crop-toolbar"] .on').text()).toBe('Free')
    expect(chineseIn(view)).toEqual([])
    await view.get('[data-testid="toggle-resize"]').trigger('click')
    expect(view.find('[data-testid="resize-bar"]').exists()).toBe(true)
    expect(chineseIn(view)).toEqual([])
  })

  it('a failed image in the detail dialog shows the text as it came', async () => {
    const { view, tasks } = await openDetail({ name: 'photo.jpg' })
    keep(view)
    await tasks[0].fail('Not a JPEG file')
    expect(view.get('[data-testid="status-text"]').text()).toBe('Not a JPEG file')
    expect(chineseIn(view)).toEqual([])
  })

  it('the update dialog, offered and while preparing', async () => {
    const host = installFakeHost({ StartAppUpdate: () => new Promise(() => {}) })
    const modal = keep(mount(UpdateModal, { attachTo: document.body }))
    Object.assign(update, { updateVisible: true, latestVersion: '26.10.010900', changelog: '', offerMessage: '' })
    update.packageUrl = 'https://example.test/mqdz.zip'
    await flushPromises()
    expect(modal.get('.version').text()).toBe('Latest version: v26.10.010900')
    expect(modal.get('.notes').text()).toBe('No release notes')
    expect(chineseIn(modal)).toEqual([])
    await modal.get('button.start').trigger('click')
    await flushPromises()
    expect(host.calls.map((c) => c.method)).toEqual(['StartAppUpdate'])
    expect(modal.get('.progress-text').text()).toBe('3% · Preparing the update')
    expect(modal.get('button.start').text()).toBe('Updating...')
    expect(chineseIn(modal)).toEqual([])
    update.updating = false
  })

  it('the wish dialog, refusing a short wish and thanking for a sent one', async () => {
    installFakeHost({ SubmitWish: () => null })
    const modal = keep(mount(WishModal, { attachTo: document.body }))
    const host = keep(mount(ToastHost, { attachTo: document.body }))
    openWish()
    await flushPromises()
    await modal.get('button.submit').trigger('click')
    expect(modal.get('.too-short').text()).toBe('Please describe what you need in at least 10 characters')
    expect(chineseIn(modal)).toEqual([])
    await modal.get('textarea').setValue('Convert HEIC photos to JPEG')
    await modal.get('button.submit').trigger('click')
    await flushPromises()
    expect(toasts.map((t) => [t.type, t.message])).toEqual([['success', 'Thanks for your feedback, your wish has been sent!']])
    expect(chineseIn(host)).toEqual([])
  })

  it('the settings panel, its checks and its toast', async () => {
    installFakeHost({})
    const store = createSettings({
      loadSettings: async () => ({ settings: DEFAULT_SETTINGS, problem: '' }),
      saveSettings: async (s: Settings) => s,
      pickExportFolder: async () => null,
    })
    await store.load()
    const panel = keep(mount(SettingsModal, { attachTo: document.body, global: { provide: { [SETTINGS_KEY as symbol]: store } } }))
    await flushPromises()
    await panel.get('[data-testid="setting-maxEdge"]').setValue('8')
    expect(panel.get('[data-testid="problem-maxEdge"]').text()).toBe('Enter 0 (no limit) or a whole number from 16 to 65535')
    expect(panel.findAll('[data-testid="setting-language"] option').map((o) => o.text())).toEqual(['System', '中文', 'English'])
    expect(panel.findAll('[data-testid="setting-outputFormat"] option').map((o) => o.text())).toEqual(['Keep', 'WebP', 'AVIF'])
    expect(panel.get('[data-testid="setting-exportFolder"]').attributes('placeholder')).toBe(
      'Default: ./图片压缩-下载',
    )
    expect(chineseIn(panel)).toEqual([])
    await panel.get('[data-testid="setting-maxEdge"]').setValue('1920')
    await panel.get('button.save').trigger('click')
    await flushPromises()
    expect(toasts.map((t) => t.message)).toEqual(['Settings saved'])
  })

  it('toasts of the batch: counted saves and failures with the host text', async () => {
    const host = installFakeHost({
      SaveCompressedImages: (files: unknown[]) => files.map((_, i) => `/out/${i}.gif`),
      SaveOverwriteImages: () => {
        throw new Error('Disk full')
      },
    })
    const { pool, calls } = manualPool()
    const ws = createWorkspace({ pool, previews: countingPreviews(), thumbnail: async () => ({ width: 0, height: 0 }) })
    ws.addFiles([bytesFile('a.gif', 100), bytesFile('b.gif', 100)])
    await flushPromises()
    await calls[0].succeed('a.gif', 50)
    await flushPromises()
    await ws.exportAll()
    await ws.overwriteAll()
    await calls[1].succeed('b.gif', 50)
    await flushPromises()
    await ws.exportAll()
    expect(host.calls.map((c) => c.method)).toEqual(['SaveCompressedImages', 'SaveCompressedImages'])
    expect(toasts.map((t) => t.message)).toEqual([
      'Saved 1 file',
      'No images to overwrite (open or drag in local images)',
      'Saved 2 files',
    ])
  })

  it('savings read as English', () => {
    expect([savingsText(242, 1000), savingsText(0, 0)]).toEqual(['75.8% saved', ''])
  })
})

describe('switching language', () => {
  async function openApp(stored: Partial<Settings>, systemLanguage?: string) {
    const host = installFakeHost({
      ...hostBasics,
      LoadSettings: () => ({ settings: { ...DEFAULT_SETTINGS, ...stored }, problem: '', systemLanguage }),
      SaveSettings: (s: Settings) => s,
    })
    const root = keep(mount(App, { attachTo: document.body }))
    await flushPromises()
    return { host, root }
  }
  const title = (root: VueWrapper) => root.get('.topbar .title').text()

  it.each<[Partial<Settings>, string | undefined, string]>([
    [{}, 'en', 'Muhe Image Compressor'],
    [{}, 'zh', '沐禾图片压缩'],
    [{}, undefined, '沐禾图片压缩'],
    [{ language: 'en' }, undefined, 'Muhe Image Compressor'],
    [{ language: 'zh' }, 'en', '沐禾图片压缩'],
  ])('settings %j on a system speaking %s show %s', async (stored, system, shown) => {
    const { root } = await openApp(stored, system)
    expect(title(root)).toBe(shown)
  })

  it('changes every text the moment the setting is chosen, and stores it', async () => {
    const { host, root } = await openApp({}, 'zh')
    await root.get('button.gear').trigger('click')
    const select = root.get('[data-testid="setting-language"]')
    expect(root.get('.settings-layer .title').text()).toBe('设置')
    await select.setValue('en')
    await flushPromises()
    const saved = host.calls.filter((c) => c.method === 'SaveSettings').map((c) => c.args[0])
    expect(saved).toEqual([{ ...DEFAULT_SETTINGS, language: 'en' }])
    expect(root.get('.settings-layer .title').text()).toBe('Settings')
    expect(title(root)).toBe('Muhe Image Compressor')
    expect(document.documentElement.lang).toBe('en')
    expect(chineseIn(root)).toEqual([])
    await select.setValue('auto')
    await flushPromises()
    expect(title(root)).toBe('沐禾图片压缩')
    expect(document.documentElement.lang).toBe('zh-CN')
  })

  it('stays as it is when the host cannot store the choice', async () => {
    installFakeHost({
      ...hostBasics,
      LoadSettings: () => ({ settings: DEFAULT_SETTINGS, problem: '', systemLanguage: 'zh' }),
      SaveSettings: () => {
        throw new Error('保存设置失败：磁盘已满')
      },
    })
    const root = keep(mount(App, { attachTo: document.body }))
    await flushPromises()
    await root.get('button.gear').trigger('click')
    await root.get('[data-testid="setting-language"]').setValue('en')
    await flushPromises()
    expect(title(root)).toBe('沐禾图片压缩')
    expect(toasts.map((t) => [t.type, t.message])).toEqual([['error', '保存设置失败：磁盘已满']])
    expect((root.get('[data-testid="setting-language"]').element as HTMLSelectElement).value).toBe('auto')
  })
})

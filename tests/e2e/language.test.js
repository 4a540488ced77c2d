// The window in English, as a user of an English system meets it: LANG=en_US.UTF-8 and the
// language set to English in settings.json. The update offer, the empty window, a list with a
// failed row, its footer, the detail dialog, the wish dialog and the toasts show no Chinese
// character; texts the host or the engines send arrive in English too. File names are ASCII.
// With MQDZ_E2E_SHOTS set to a folder, the empty window and the list are kept there.
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { clickButton, finishedRows, toastMatching } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { copyAnimatedGif, writePhoto, writeScreenshot, writeSvgIcon } from './support/images.js'
import { clickElement } from './support/pointer.js'
import { ROOT, SIGNED_PROGRAM, startProgram, windowOnScreen, xdotool } from './support/program.js'
import { startService } from './support/service.js'
import { eventually } from './support/wait.js'

const SHOTS = process.env.MQDZ_E2E_SHOTS
const NEWER = '26.10.150900'
const KEY = join(ROOT, 'tests/fixtures/update_signing/test_signing_key.pem')

// Runs in the page: the Chinese characters of what `scope` shows, its visible text and the
// titles, placeholders and labels of its elements; null while nothing matches `scope`.
const CHINESE_SHOWN = `
  const scope = document.querySelector(arguments[0])
  if (!scope) return null
  const parts = [scope.innerText]
  for (const el of [scope, ...scope.querySelectorAll('*')]) {
    for (const a of ['title', 'placeholder', 'aria-label', 'alt']) if (el.getAttribute(a)) parts.push(el.getAttribute(a))
  }
  return parts.join('\\n').match(/[\\p{Script=Han}\\u3000-\\u303f\\uff00-\\uffef]/gu) || []`

// The footer's parts, one space apart, as a person reads them.
const footerText = (p) =>
  p.driver.executeScript(
    "return [...document.querySelectorAll('.footer > span')].map((s) => s.textContent.trim()).filter(Boolean).join(' ')",
  )

const textOf = (p, css) =>
  p.driver.executeScript('const e = document.querySelector(arguments[0]); return e && e.textContent.replace(/\\s+/g, " ").trim()', css)

describe('the window in English', () => {
  let dir
  let service
  let p
  const files = ['photo.jpg', 'wide.jpg', 'screen.png', 'anim.gif', 'icon.svg', 'notes.gif']

  const chineseIn = async (css) => {
    const found = await eventually(() => p.driver.executeScript(CHINESE_SHOWN, css), `${css} to show`)
    return found.join('')
  }

  async function keepShot(name) {
    if (!SHOTS) return
    await xdotool('mousemove', 0, 0)
    mkdirSync(SHOTS, { recursive: true })
    await p.driver.executeAsyncScript('document.fonts.ready.then(() => arguments[arguments.length - 1]())')
    // The pointer's leaving and the fonts reach the screen with the next frames.
    await new Promise((resolve) => setTimeout(resolve, 500))
    writeFileSync(join(SHOTS, `${name}.png`), await windowOnScreen(p.window))
  }

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'mqdz-e2e-english-'))
    const config = join(dir, 'config')
    mkdirSync(join(config, 'mqdz'), { recursive: true })
    mkdirSync(join(dir, 'data'))
    mkdirSync(join(dir, 'in'))
    writeFileSync(join(config, 'mqdz', 'settings.json'), JSON.stringify({ language: 'en' }))
    await writePhoto(join(dir, 'in', 'photo.jpg'), { seed: 5 })
    await writePhoto(join(dir, 'in', 'wide.jpg'), { seed: 6, width: 960, height: 400 })
    await writeScreenshot(join(dir, 'in', 'screen.png'))
    copyAnimatedGif(join(dir, 'in', 'anim.gif'))
    writeSvgIcon(join(dir, 'in', 'icon.svg'))
    writeFileSync(join(dir, 'in', 'notes.gif'), 'these are notes, not a picture\n')
    service = await startService(join(dir, 'service'))
    writeFileSync(join(dir, 'package.AppImage'), 'new')
    await service.publish(join(dir, 'package.AppImage'), { version: NEWER, key: KEY })
    p = await startProgram({
      binary: SIGNED_PROGRAM,
      cwd: dir,
      env: {
        HOME: dir,
        XDG_CONFIG_HOME: config,
        XDG_DATA_HOME: join(dir, 'data'),
        MQDZ_SERVER_URL: service.url,
        LANG: 'en_US.UTF-8',
        LANGUAGE: '',
        LC_ALL: '',
        LC_MESSAGES: '',
      },
    })
    await eventually(() => p.driver.executeScript("return document.documentElement.lang === 'en'"), 'the page in English')
  })

  after(async () => {
    await p?.stop()
    await service?.stop()
    rmSync(dir, { recursive: true, force: true })
  })

  test('the update offer', async () => {
    assert.equal(await chineseIn('.update-layer'), '')
    assert.equal(await textOf(p, '.update-layer .title'), 'New version available')
    assert.equal(await textOf(p, '.update-layer .version'), `Latest version: v${NEWER}`)
    await clickElement(p, '.update-layer .later')
    await eventually(async () => (await textOf(p, '.update-layer')) === null, 'the offer to close')
  })

  test('the empty window, once its engines are ready', async () => {
    await eventually(() => p.driver.executeScript("return !document.querySelector('.empty .loading')"), 'the engines to load')
    assert.equal(await textOf(p, '.topbar .title'), 'Muhe Image Compressor')
    assert.equal(await textOf(p, '.empty .title'), 'Drop images here to compress them')
    assert.equal(await chineseIn('#app'), '')
    await keepShot('window_900x650_en')
  })

  test('a list with a failed row, and its footer', async () => {
    await dropFiles(p, files.map((f) => join(dir, 'in', f)))
    const shown = await finishedRows(p.driver, files.length)
    assert.deepEqual(shown.map((r) => r.name).sort(), [...files].sort())
    assert.equal(shown.find((r) => r.name === 'notes.gif').badge, 'Failed')
    assert.match(await footerText(p), /^6 images · 5 done \d+\.\d% saved$/)
    assert.equal(await chineseIn('.rows'), '')
    assert.equal(await chineseIn('.footer'), '')
    await keepShot('batch_list_en')
  })

  test('the detail dialog of the failed row and of a compressed one', async () => {
    for (const name of ['notes.gif', 'photo.jpg']) {
      await p.driver.executeScript(
        `const row = [...document.querySelectorAll('.rows .row')].find((r) => r.querySelector('.name').textContent.trim() === arguments[0])
         row.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`,
        name,
      )
      assert.equal(await chineseIn('[data-testid=detail-layer]'), '', name)
      await p.driver.executeScript("document.querySelector('[data-testid=toggle-crop]').click()")
      await eventually(() => p.driver.executeScript("return !!document.querySelector('[data-testid=crop-toolbar]')"), 'the crop bar')
      assert.equal(await chineseIn('[data-testid=detail-layer]'), '', `${name} while cropping`)
      await p.driver.executeScript("document.querySelector('[data-testid=detail-layer] .close').click()")
      await eventually(async () => (await textOf(p, '[data-testid=detail-layer]')) === null, 'the detail to close')
    }
  })

  test('a toast after export', async () => {
    await clickButton(p, 'Export all')
    await toastMatching(p.driver, 'success', /^Saved 5 files$/)
    assert.equal(await chineseIn('.toast-host'), '')
  })

  test('the wish dialog, and the toast of a wish the service cannot take', async () => {
    await clickElement(p, '.topbar .wish')
    await clickElement(p, '.wish-layer .submit')
    assert.equal(await textOf(p, '.wish-layer .too-short'), 'Please describe what you need in at least 10 characters')
    assert.equal(await chineseIn('.wish-layer'), '')
    await service.stop()
    // Typing itself is wish.test.js's concern; here only the answer's language is.
    await p.driver.executeScript(`const box = document.querySelector('#wish-feature')
      box.value = 'Rename a whole batch at once'
      box.dispatchEvent(new Event('input'))`)
    await clickElement(p, '.wish-layer .submit')
    const text = await toastMatching(p.driver, 'error', /^Could not send: /)
    assert.equal(await chineseIn('.toast-host'), '', text)
  })
})

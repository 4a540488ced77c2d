// Results written as WebP or AVIF on the real window, asked for by a settings.json of the test's
// own (in XDG_CONFIG_HOME, with HOME and XDG_DATA_HOME in the test's folder so that the desktop
// trash is its own): the rows show the new names, the detail dialog shows the result, copying
// puts it on the clipboard as PNG, export writes it under its new name, and overwrite writes it
// beside its source, whose original goes to the trash when the settings say so. The settings
// panel shows the chosen format with its quality and still fits the window. With MQDZ_E2E_SHOTS
// set to a folder, the panel's screenshot is kept there.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { after, before, describe, test } from 'node:test'

import { clickButton, finishedRows, rows, toastMatching } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { writePhoto, writePhotoPng } from './support/images.js'
import { clickElement, moveTo } from './support/pointer.js'
import { enginesLoaded, startProgram, windowGeometry, windowOnScreen, xdotool } from './support/program.js'
import { DEFAULT_SETTINGS, settingsHome } from './support/settings.js'
import { eventually } from './support/wait.js'

const run = promisify(execFile)
const SHOTS = process.env.MQDZ_E2E_SHOTS

const isWebp = (bytes) => bytes.toString('latin1', 0, 4) === 'RIFF' && bytes.toString('latin1', 8, 12) === 'WEBP'
const isAvif = (bytes) => bytes.toString('latin1', 4, 12) === 'ftypavif'

const script = (program, body, ...args) => program.driver.executeScript(body, ...args)

// Opens the detail dialog of the row at `index` and waits for its result picture to be decoded;
// answers its natural size and address, and closes the dialog again.
async function detailResult(program, index) {
  await script(program, `document.querySelectorAll('.rows .row')[arguments[0]].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`, index)
  let last = null
  const shown = await eventually(async () => {
    last = await script(program, `const img = document.querySelector('[data-testid="compare-area"] .layer.result img')
      return img && { complete: img.complete, width: img.naturalWidth, height: img.naturalHeight, src: img.getAttribute('src') }`)
    return last && last.complete && last.width > 0 && last
  }, () => `the result in the detail dialog; saw ${JSON.stringify(last)}`)
  await script(program, "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))")
  await eventually(() => script(program, "return !document.querySelector('[data-testid=\"compare-area\"]')"), 'the dialog to close')
  return shown
}

// Copies the result of the row at `index` with its button; answers the PNG's width and height
// on the clipboard as another program reads it. Each program starts with a clipboard of its own
// making: what an earlier one put there went with it.
async function copiedSize(program, index) {
  const rect = await script(program, `const r = document.querySelectorAll('.rows .row')[arguments[0]]
      .querySelector('button[title="复制压缩结果到剪贴板"]').getBoundingClientRect()
    return [r.x, r.y, r.width, r.height]`, index)
  const g = await windowGeometry(program.window)
  await moveTo(g.x + rect[0] + rect[2] / 2, g.y + rect[1] + rect[3] / 2)
  await xdotool('click', 1)
  await toastMatching(program.driver, 'success', /^已复制到剪贴板$/)
  return eventually(async () => {
    const { stdout } = await run('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], { encoding: 'buffer', maxBuffer: 64 << 20 })
      .catch(() => ({ stdout: Buffer.alloc(0) }))
    return stdout.length > 24 && stdout.toString('latin1', 1, 4) === 'PNG' && { width: stdout.readUInt32BE(16), height: stdout.readUInt32BE(20) }
  }, 'a PNG on the clipboard')
}

async function overwrite(program, toast) {
  await clickButton(program, '覆盖原图')
  await eventually(() => script(program, "return [...document.querySelectorAll('.footer button')].some((b) => b.textContent.trim() === '确认覆盖？')"), 'the armed button')
  await clickButton(program, '确认覆盖？')
  await toastMatching(program.driver, 'success', toast)
}

describe('WebP output with the originals going to the trash', () => {
  let program
  let home
  let env
  let album
  let exportFolder
  let originals

  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'mqdz-webp-'))
    exportFolder = join(home, 'out')
    env = settingsHome(home, JSON.stringify({ ...DEFAULT_SETTINGS, outputFormat: 'webp', trashOriginals: true, exportFolder })).env
    album = join(home, 'album')
    mkdirSync(album)
    // One stem twice: the second WebP beside them takes the next free name.
    await writePhoto(join(album, 'photo.jpg'), { seed: 61, width: 640, height: 480 })
    await writePhotoPng(join(album, 'photo.png'), { seed: 62, width: 480, height: 360 })
    originals = Object.fromEntries(['photo.jpg', 'photo.png'].map((n) => [n, readFileSync(join(album, n))]))
    program = await startProgram({ env, cwd: home })
    await enginesLoaded(program)
    await dropFiles(program, [join(album, 'photo.jpg'), join(album, 'photo.png')])
    await finishedRows(program.driver, 2)
  })

  after(async () => {
    await program?.stop()
    rmSync(home, { recursive: true, force: true })
  })

  test('the rows show the WebP names with the results smaller than their sources', async () => {
    const shown = await rows(program.driver)
    assert.deepEqual(shown.map((r) => r.name), ['photo.webp', 'photo.webp'])
    assert.deepEqual(shown.map((r) => r.dims).sort(), ['480×360', '640×480'])
    for (const r of shown) assert.match(r.badge, /^-\d+\.\d%$/, JSON.stringify(r))
  })

  test('the settings panel shows WebP with its quality and fits the 900 × 650 window whole', async () => {
    await eventually(async () => {
      const g = await windowGeometry(program.window)
      return g.width === 900 && g.height === 650
    }, 'the window at 900 × 650')
    await clickElement(program, 'header.topbar button[title="设置"]')
    await eventually(() => script(program, "return !!document.querySelector('.settings-layer [role=dialog]')"), 'the panel')
    const panel = await script(program, `const p = document.querySelector('.settings-layer [role=dialog]')
      const r = p.getBoundingClientRect()
      const inside = (e) => { const q = e.getBoundingClientRect(); return q.left >= r.left && q.right <= r.right && q.top >= r.top && q.bottom <= r.bottom }
      const value = (id) => p.querySelector('[data-testid="setting-' + id + '"]')?.value ?? null
      return {
        format: value('outputFormat'),
        webp: value('webpQuality'),
        avif: value('avifQuality'),
        panel: [r.left, r.top, r.right, r.bottom],
        scrolls: p.scrollHeight > p.clientHeight || p.scrollWidth > p.clientWidth,
        cut: [...p.querySelectorAll('input, select, button, label, .hint, .title')].filter((e) => !e.hidden && !inside(e)).map((e) => e.outerHTML.slice(0, 60)),
        clipped: [...p.querySelectorAll('.label, .hint, .check span')].filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent),
      }`)
    assert.deepEqual([panel.format, panel.webp, panel.avif], ['webp', '75', null])
    assert.ok(panel.panel[0] >= 0 && panel.panel[1] >= 0 && panel.panel[2] <= 900 && panel.panel[3] <= 650, JSON.stringify(panel.panel))
    assert.equal(panel.scrolls, false, 'the panel needs no scrolling')
    assert.deepEqual(panel.cut, [])
    assert.deepEqual(panel.clipped, [])
    if (SHOTS) {
      await xdotool('mousemove', 0, 0)
      mkdirSync(SHOTS, { recursive: true })
      await script(program, 'return document.fonts.ready.then(() => true)')
      await new Promise((resolve) => setTimeout(resolve, 500))
      writeFileSync(join(SHOTS, 'settings_panel_webp_900x650.png'), await windowOnScreen(program.window))
    }
    await clickButton(program, '取消')
    await eventually(() => script(program, "return !document.querySelector('.settings-layer')"), 'the panel to close')
  })

  test('the detail dialog shows each WebP result decoded at its size', async () => {
    const shown = await rows(program.driver)
    for (const [index, row] of shown.entries()) {
      const picture = await detailResult(program, index)
      assert.equal(`${picture.width}×${picture.height}`, row.dims)
    }
  })

  test('copying a WebP result puts a PNG of its size on the clipboard', async () => {
    const [first] = await rows(program.driver)
    const png = await copiedSize(program, 0)
    assert.equal(`${png.width}×${png.height}`, first.dims)
  })

  test('export writes WebP files, the second under the next free name', async () => {
    await clickButton(program, '导出全部')
    await toastMatching(program.driver, 'success', /^已保存 2 个文件$/)
    assert.deepEqual(readdirSync(exportFolder).sort(), ['photo(1).webp', 'photo.webp'])
    for (const name of readdirSync(exportFolder)) assert.ok(isWebp(readFileSync(join(exportFolder, name))), `${name} is a WebP`)
  })

  test('overwrite writes each WebP beside its source and moves the source to the trash', async () => {
    await overwrite(program, /^已覆盖 2 个文件，其中 2 个以新格式写在原文件旁$/)
    assert.deepEqual(readdirSync(album).sort(), ['photo(1).webp', 'photo.webp'])
    const written = readdirSync(album).map((n) => readFileSync(join(album, n)))
    assert.ok(written.every(isWebp), 'both are WebP')
    const exported = readdirSync(exportFolder).map((n) => readFileSync(join(exportFolder, n)))
    assert.deepEqual(written.map((b) => b.length).sort(), exported.map((b) => b.length).sort(), 'the same results as exported')
    const trash = join(env.XDG_DATA_HOME, 'Trash')
    for (const [name, bytes] of Object.entries(originals)) {
      assert.ok(readFileSync(join(trash, 'files', name)).equals(bytes), `the trash holds the original ${name}`)
      const info = readFileSync(join(trash, 'info', `${name}.trashinfo`), 'utf8')
      assert.equal(decodeURIComponent(/^Path=(.*)$/m.exec(info)?.[1]), join(album, name))
    }
  })

  test('a second overwrite replaces the WebP files written by the first', async () => {
    await overwrite(program, /^已覆盖 2 个文件$/)
    assert.deepEqual(readdirSync(album).sort(), ['photo(1).webp', 'photo.webp'])
    assert.ok(readdirSync(album).every((n) => isWebp(readFileSync(join(album, n)))))
    const trashed = readdirSync(join(env.XDG_DATA_HOME, 'Trash', 'files')).sort()
    assert.equal(trashed.length, 4, JSON.stringify(trashed))
    assert.deepEqual(trashed.filter((n) => !n.endsWith('.webp')), ['photo.jpg', 'photo.png'])
  })

})

describe('AVIF output with the originals kept', () => {
  let program
  let home
  let env
  let photo

  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'mqdz-avif-'))
    env = settingsHome(home, JSON.stringify({ ...DEFAULT_SETTINGS, outputFormat: 'avif' })).env
    photo = join(home, 'pic.jpg')
    await writePhoto(photo, { seed: 71, width: 320, height: 240 })
    program = await startProgram({ env, cwd: home })
    await enginesLoaded(program)
    await dropFiles(program, [photo])
    await finishedRows(program.driver, 1)
  })

  after(async () => {
    await program?.stop()
    rmSync(home, { recursive: true, force: true })
  })

  test('the row, the detail dialog and the clipboard show the AVIF result', async () => {
    const [row] = await rows(program.driver)
    assert.equal(row.name, 'pic.avif')
    assert.match(row.badge, /^-\d+\.\d%$/)
    const picture = await detailResult(program, 0)
    assert.equal(`${picture.width}×${picture.height}`, '320×240')
    const png = await copiedSize(program, 0)
    assert.equal(`${png.width}×${png.height}`, '320×240')
  })

  test('export and overwrite write AVIF files, the source staying beside its result', async () => {
    const original = readFileSync(photo)
    await clickButton(program, '导出全部')
    await toastMatching(program.driver, 'success', /^已保存 1 个文件$/)
    assert.ok(isAvif(readFileSync(join(home, '图片压缩-下载', 'pic.avif'))))
    await overwrite(program, /^已覆盖 1 个文件，其中 1 个以新格式写在原文件旁$/)
    assert.ok(isAvif(readFileSync(join(home, 'pic.avif'))))
    assert.ok(readFileSync(photo).equals(original), 'the source is as it was')
    assert.equal(existsSync(join(env.XDG_DATA_HOME, 'Trash')), false, 'nothing in the trash')
  })
})

// Settings on the real window, each program started with a settings.json of the test's own in
// its XDG_CONFIG_HOME (and HOME and XDG_DATA_HOME in the test's folder, so that the desktop trash
// is one of its own): the batch follows the JPEG quality, export recreates the dropped folders in
// the chosen folder, overwrite leaves each original restorable in the trash, the detail dialog's
// quality control compresses that image again, the panel opened by the gear saves what is typed
// into it, and a broken settings file is reported once and left as it was. Each JPEG result is
// compared with what the command line makes of the photo with the same ops. With MQDZ_E2E_SHOTS
// set to a folder, the panel's screenshot is kept there.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { after, before, describe, test } from 'node:test'

import { clickButton, finishedRows, rows, sizeText, toastMatching, toasts } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { writePhoto, writeSvgIcon } from './support/images.js'
import { clickElement, moveTo } from './support/pointer.js'
import { PROGRAM, enginesLoaded, startProgram, windowGeometry, windowOnScreen, xdotool } from './support/program.js'
import { DEFAULT_SETTINGS, settingsHome } from './support/settings.js'
import { eventually } from './support/wait.js'

const run = promisify(execFile)
const SHOTS = process.env.MQDZ_E2E_SHOTS

// A home of the test's own: configuration, data (the trash) and the working directory.
function newHome(prefix, settingsText) {
  const home = mkdtempSync(join(tmpdir(), prefix))
  return { home, ...settingsHome(home, settingsText) }
}

// What the command line writes for `photo` with the ops the window sends for these settings.
async function cliOutput(photo, settings, folder) {
  const out = join(folder, `cli-${settings.jpegQuality}-${Date.now()}.jpg`)
  const ops = {
    compress: {
      enabled: true,
      jpgQuality: settings.jpegQuality,
      pngQuality: settings.pngQuality,
      gifColors: settings.gifColors,
      maxEdge: settings.maxEdge,
      keepMetadata: settings.keepMetadata,
    },
  }
  await run(PROGRAM, ['process', photo, '-o', out, '--ops', JSON.stringify(ops)])
  const bytes = readFileSync(out)
  rmSync(out)
  return bytes
}

const script = (program, body, ...args) => program.driver.executeScript(body, ...args)

// Keeps what the screen shows of the window for a person to look at, when asked to.
async function keepShot(program, name) {
  if (!SHOTS) return
  await xdotool('mousemove', 0, 0)
  mkdirSync(SHOTS, { recursive: true })
  // Drawn once the fonts have arrived.
  await script(program, 'return document.fonts.ready.then(() => true)')
  await new Promise((resolve) => setTimeout(resolve, 500))
  writeFileSync(join(SHOTS, `${name}.png`), await windowOnScreen(program.window))
}

// Width and height from a JPEG's first start-of-frame marker.
function jpegSize(bytes) {
  for (let i = 2; i + 9 < bytes.length; i += 2 + bytes.readUInt16BE(i + 2)) {
    const marker = bytes[i + 1]
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { width: bytes.readUInt16BE(i + 7), height: bytes.readUInt16BE(i + 5) }
    }
  }
  throw new Error('no start-of-frame marker')
}

describe('a batch with settings from settings.json', () => {
  const settings = { ...DEFAULT_SETTINGS, jpegQuality: 40, keepFolders: true, trashOriginals: true }
  let program
  let home
  let env
  let album
  let loose
  let exportFolder
  let originals

  before(async () => {
    ;({ home, env } = newHome('mqdz-settings-'))
    exportFolder = join(home, 'out')
    album = join(home, 'album')
    loose = join(home, 'loose.jpg')
    mkdirSync(join(album, 'a', 'b'), { recursive: true })
    await writePhoto(join(album, 'a', 'b', 'x.jpg'), { seed: 21 })
    await writePhoto(join(album, 'top.jpg'), { seed: 22, width: 500, height: 400 })
    writeSvgIcon(join(album, 'a', 'icon.svg'))
    await writePhoto(loose, { seed: 23, width: 320, height: 240 })
    originals = Object.fromEntries(
      ['a/b/x.jpg', 'top.jpg', 'a/icon.svg'].map((p) => [p, readFileSync(join(album, p))]),
    )
    writeFileSync(join(env.XDG_CONFIG_HOME, 'mqdz', 'settings.json'), JSON.stringify({ ...settings, exportFolder }))
    program = await startProgram({ env, cwd: home })
    await enginesLoaded(program)
    await dropFiles(program, [album, loose])
    await finishedRows(program.driver, 4)
  })

  after(async () => {
    await program?.stop()
    rmSync(home, { recursive: true, force: true })
  })

  test('each JPEG is compressed at the quality of the settings, not the default one', async () => {
    const shown = Object.fromEntries((await rows(program.driver)).map((r) => [r.name, r.result]))
    const photo = join(album, 'a', 'b', 'x.jpg')
    const atSetting = await cliOutput(photo, settings, home)
    const atDefault = await cliOutput(photo, DEFAULT_SETTINGS, home)
    assert.notEqual(atSetting.length, atDefault.length, 'quality 40 and 70 give different sizes')
    assert.equal(shown['x.jpg'], sizeText(atSetting.length))
    assert.equal(shown['loose.jpg'], sizeText((await cliOutput(loose, settings, home)).length))
  })

  test('export writes into the chosen folder and recreates the folders below the dropped one', async () => {
    await clickButton(program, '导出全部')
    await toastMatching(program.driver, 'success', /^已保存 4 个文件$/)
    const listed = (dir, prefix = '') =>
      readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
        e.isDirectory() ? listed(join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`])
    assert.deepEqual(listed(exportFolder).sort(), ['a/b/x.jpg', 'a/icon.svg', 'loose.jpg', 'top.jpg'])
    assert.ok(readFileSync(join(exportFolder, 'a', 'b', 'x.jpg')).equals(await cliOutput(join(album, 'a', 'b', 'x.jpg'), settings, home)))
    assert.equal(existsSync(join(home, '图片压缩-下载')), false, 'nothing in the default folder')
  })

  test('overwrite moves each original to the trash, restorable, and puts the result in its place', async () => {
    await clickButton(program, '覆盖原图')
    await eventually(() => script(program, "return [...document.querySelectorAll('.footer button')].some((b) => b.textContent.trim() === '确认覆盖？')"), 'the armed button')
    await clickButton(program, '确认覆盖？')
    await toastMatching(program.driver, 'success', /^已覆盖 4 个文件$/)
    const trash = join(env.XDG_DATA_HOME, 'Trash')
    for (const [path, before] of Object.entries(originals)) {
      const name = path.split('/').at(-1)
      const info = readFileSync(join(trash, 'info', `${name}.trashinfo`), 'utf8')
      const named = /^Path=(.*)$/m.exec(info)?.[1]
      assert.equal(decodeURIComponent(named), join(album, path), `${name}.trashinfo names the original`)
      assert.ok(readFileSync(join(trash, 'files', name)).equals(before), `the trash holds the original ${name}`)
      assert.ok(readFileSync(join(album, path)).equals(readFileSync(join(exportFolder, path))), `${path} holds the result`)
    }
  })

  test('the overwrite button says that the originals go to the trash', async () => {
    const title = await script(program,
      "return [...document.querySelectorAll('.footer button')].find((b) => b.textContent.includes('覆盖原图')).title")
    assert.equal(title, '将处理结果写回原文件（原图先移到回收站，可恢复）')
  })
})

describe('a longest side with a minimum saving that no result reaches', () => {
  const settings = { ...DEFAULT_SETTINGS, maxEdge: 200, minSaving: 99 }
  let program
  let home

  test('a photo larger than the side is scaled down and kept; a small one keeps its source', async () => {
    let env
    ;({ home, env } = newHome('mqdz-edge-', JSON.stringify(settings)))
    const large = join(home, 'large.jpg')
    const small = join(home, 'small.jpg')
    await writePhoto(large, { seed: 51, width: 640, height: 480 })
    await writePhoto(small, { seed: 52, width: 160, height: 120 })
    program = await startProgram({ env, cwd: home })
    await enginesLoaded(program)
    await dropFiles(program, [large, small])
    const shown = Object.fromEntries((await finishedRows(program.driver, 2)).map((r) => [r.name, r]))
    assert.equal(shown['small.jpg'].badge, '0%')
    await clickButton(program, '导出全部')
    await toastMatching(program.driver, 'success', /^已保存 2 个文件$/)
    const saved = (name) => readFileSync(join(home, '图片压缩-下载', name))
    assert.deepEqual(jpegSize(saved('large.jpg')), { width: 200, height: 150 })
    assert.ok(saved('large.jpg').equals(await cliOutput(large, settings, home)))
    assert.ok(saved('small.jpg').equals(readFileSync(small)), 'the small photo is its source')
  })

  after(async () => {
    await program?.stop()
    if (home) rmSync(home, { recursive: true, force: true })
  })
})

describe('the quality control of the detail dialog', () => {
  let program
  let home
  let env
  let photo

  // The status line without its blanks: "199.3KB→41.5KB-79.2%".
  const status = () =>
    script(program, `return document.querySelector('[data-testid="status-text"]')?.textContent.replace(/\\s+/g, '')`)
  const quality = () => script(program, `return document.querySelector('[data-testid="quality-value"]')?.textContent.trim()`)

  before(async () => {
    ;({ home, env } = newHome('mqdz-quality-'))
    photo = join(home, 'photo.jpg')
    await writePhoto(photo, { seed: 31, width: 800, height: 600 })
    program = await startProgram({ env, cwd: home })
    await enginesLoaded(program)
    await dropFiles(program, [photo])
    await finishedRows(program.driver, 1)
  })

  after(async () => {
    await program?.stop()
    rmSync(home, { recursive: true, force: true })
  })

  test('moving it compresses the image again and the dialog shows the new size and saving', async () => {
    const [row] = await rows(program.driver)
    await script(program, "document.querySelector('.rows .row').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))")
    const before = await eventually(async () => {
      const s = await status()
      return s && s.includes('→') && s
    }, 'the compared result')
    assert.ok(before.startsWith(`${row.size}→${row.result}-`), `${before} shows the row's sizes`)
    assert.equal(await quality(), '70')

    // The pointer on the control's knob, then ten steps down with the keyboard.
    const r = await script(program, `const r = document.querySelector('[data-testid="quality-range"]').getBoundingClientRect()
      return [r.x, r.y, r.width, r.height]`)
    const g = await windowGeometry(program.window)
    await moveTo(g.x + r[0] + ((70 - 1) / 99) * r[2], g.y + r[1] + r[3] / 2)
    await xdotool('click', 1)
    const start = Number(await quality())
    for (let i = 0; i < 10; i++) await xdotool('key', 'Left')
    const chosen = start - 10
    await eventually(async () => (await quality()) === String(chosen), `the control at ${chosen}`)

    const expected = await cliOutput(photo, { ...DEFAULT_SETTINGS, jpegQuality: chosen }, home)
    const source = readFileSync(photo).length
    const saving = `-${(Math.floor((1000 * (source - expected.length)) / source + 0.5) / 10).toFixed(1)}%`
    await eventually(async () => (await status()) === `${sizeText(source)}→${sizeText(expected.length)}${saving}`,
      async () => `the status for quality ${chosen}; saw ${await status()}`)
    assert.notEqual(await status(), before)
    const [after] = await rows(program.driver)
    assert.equal(after.result, sizeText(expected.length))
    assert.equal(
      await script(program, `return document.querySelector('[data-testid="own-quality"]')?.textContent.trim()`),
      `质量 ${chosen}`,
    )
    await keepShot(program, 'detail_own_quality')
  })
})

describe('the settings panel', () => {
  let program
  let home
  let env
  let settingsFile
  let photo

  before(async () => {
    ;({ home, env, settingsFile } = newHome('mqdz-panel-'))
    photo = join(home, 'photo.jpg')
    await writePhoto(photo, { seed: 41 })
    program = await startProgram({ env, cwd: home })
    await windowAtFirstSize(program)
    await enginesLoaded(program)
    await dropFiles(program, [photo])
    await finishedRows(program.driver, 1)
  })

  after(async () => {
    await program?.stop()
    rmSync(home, { recursive: true, force: true })
  })

  test('opens from the gear and fits the 900 × 650 window whole', async () => {
    await clickElement(program, 'header.topbar button[title="设置"]')
    await eventually(() => script(program, "return !!document.querySelector('.settings-layer [role=dialog]')"), 'the panel')
    const fit = await script(program, `const p = document.querySelector('.settings-layer [role=dialog]')
      const r = p.getBoundingClientRect()
      const inside = (e) => { const q = e.getBoundingClientRect(); return q.left >= r.left && q.right <= r.right && q.top >= r.top && q.bottom <= r.bottom }
      return {
        panel: [r.left, r.top, r.right, r.bottom],
        viewport: [innerWidth, innerHeight],
        scrolls: p.scrollHeight > p.clientHeight || p.scrollWidth > p.clientWidth,
        cut: [...p.querySelectorAll('input, button, label, .hint, .title')].filter((e) => !e.hidden && !inside(e)).map((e) => e.outerHTML.slice(0, 60)),
        clipped: [...p.querySelectorAll('.label, .hint, .check span')].filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent),
      }`)
    assert.deepEqual(fit.viewport, [900, 650])
    assert.ok(fit.panel[0] >= 0 && fit.panel[1] >= 0 && fit.panel[2] <= 900 && fit.panel[3] <= 650, JSON.stringify(fit.panel))
    assert.equal(fit.scrolls, false, 'the panel needs no scrolling')
    assert.deepEqual(fit.cut, [])
    assert.deepEqual(fit.clipped, [])
    await keepShot(program, 'settings_panel_900x650')
  })

  test('saves what is typed into settings.json, and the footer offers to compress again with it', async () => {
    assert.equal(existsSync(settingsFile), false, 'no file before the user changes a setting')
    await clickElement(program, '[data-testid="setting-jpegQuality"]')
    await xdotool('key', '--clearmodifiers', 'ctrl+a')
    await xdotool('type', '--delay', '40', '85')
    await eventually(() => script(program, "return document.querySelector('[data-testid=setting-jpegQuality]').value === '85'"), 'the typed quality')
    await clickButton(program, '保存')
    await toastMatching(program.driver, 'success', /^设置已保存$/)
    assert.deepEqual(JSON.parse(readFileSync(settingsFile, 'utf8')), { ...DEFAULT_SETTINGS, jpegQuality: 85 })

    await eventually(() => script(program, "return document.querySelector('[data-testid=outdated]')?.textContent.includes('设置已更改')"), 'the offer')
    await keepShot(program, 'settings_offer_to_compress_again')
    await clickButton(program, '按新设置重新压缩')
    const expected = await cliOutput(photo, { ...DEFAULT_SETTINGS, jpegQuality: 85 }, home)
    await eventually(async () => (await rows(program.driver))[0]?.result === sizeText(expected.length), 'the result at quality 85')
    assert.equal(await script(program, "return !!document.querySelector('[data-testid=outdated]')"), false)
  })
})

async function windowAtFirstSize(program) {
  await eventually(async () => {
    const g = await windowGeometry(program.window)
    return g.width === 900 && g.height === 650
  }, 'the window at 900 × 650')
}

describe('a broken settings file', () => {
  const cases = [
    ['not JSON', '{ "jpegQuality": 80,', /^设置文件无法读取，已使用默认设置$/],
    ['with values out of range', '{"jpegQuality": 500, "maxEdge": 3, "gifColors": 64}\n', /^设置文件有误，以下项已使用默认值：(?=.*jpegQuality)(?=.*maxEdge)(?!.*gifColors)/],
  ]
  for (const [what, text, toast] of cases) {
    test(`${what} is reported by one toast and left byte for byte as it was`, async () => {
      const { home, env, settingsFile } = newHome('mqdz-broken-', text)
      const program = await startProgram({ env, cwd: home })
      try {
        await toastMatching(program.driver, 'error', toast)
        await enginesLoaded(program)
        const errors = (await toasts(program.driver)).filter((t) => t.type === 'error')
        assert.equal(errors.length, 1, JSON.stringify(errors))
        // Opening and leaving the panel writes nothing either.
        await clickElement(program, 'header.topbar button[title="设置"]')
        await eventually(() => script(program, "return !!document.querySelector('.settings-layer [role=dialog]')"), 'the panel')
        await clickButton(program, '取消')
        await eventually(() => script(program, "return !document.querySelector('.settings-layer')"), 'the panel to close')
      } finally {
        await program.stop()
      }
      assert.equal(readFileSync(settingsFile, 'utf8'), text)
      rmSync(home, { recursive: true, force: true })
    })
  }
})

// Images enter through the real window: a folder and single files dragged from another
// program, and files picked in the open dialog. Each supported image becomes a row that is
// compressed at once; other files are passed over.
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { clickButton, finishedRows, footer, rows, sizeText, toasts } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { copyAnimatedGif, writePhoto, writeScreenshot, writeSvgIcon } from './support/images.js'
import { clickElement } from './support/pointer.js'
import { enginesLoaded, startProgram, xdotool } from './support/program.js'
import { eventually } from './support/wait.js'

let program
let home
let folder

// name, pixel size; in the order a folder walk visits them (byte order of the names).
const images = [
  ['IMG_2.JPG', '800×600'],
  ['anim.gif', '160×120'],
  ['icon.svg', '64×48'],
  ['photo_1.jpg', '640×480'],
  ['shot.png', '480×320'],
]

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'mqdz-intake-'))
  folder = join(home, 'album')
  mkdirSync(folder)
  await writePhoto(join(folder, 'IMG_2.JPG'), { width: 800, height: 600, seed: 2 })
  await writePhoto(join(folder, 'photo_1.jpg'), { seed: 1 })
  await writeScreenshot(join(folder, 'shot.png'))
  copyAnimatedGif(join(folder, 'anim.gif'))
  writeSvgIcon(join(folder, 'icon.svg'))
  writeFileSync(join(folder, 'notes.txt'), 'not an image\n')
  program = await startProgram({ cwd: home })
  await enginesLoaded(program)
})

after(async () => {
  await program?.stop()
  rmSync(home, { recursive: true, force: true })
})

const expectedRow = ([name, dims]) => ({ name, dims, size: sizeText(statSync(join(folder, name)).size) })

describe('dropping on the window', () => {
  test('a folder gives one finished row per image, in walk order, and no text file', async () => {
    await dropFiles(program, [folder])
    const shown = await finishedRows(program.driver, images.length)
    assert.deepEqual(
      shown.map(({ name, dims, size }) => ({ name, dims, size })),
      images.map(expectedRow),
    )
    for (const row of shown) {
      assert.match(row.badge, /^(?:-\d+\.\d%|0%)$/, `${row.name} finished smaller or kept: ${row.badge}`)
      assert.match(row.result, /^\d+(?:\.\d[KM]B| B)$/, `${row.name} shows its new size`)
    }
    // The photos were saved at quality 95; at 70 they must shrink.
    for (const row of shown.filter((r) => /\.jpe?g$/i.test(r.name))) assert.notEqual(row.badge, '0%')
    assert.match(await footer(program.driver), /^5 张·5 完成节省 \d+\.\d%导出全部/)
    assert.deepEqual(await toasts(program.driver), [])
    // Every row draws its small copy; the SVG's is the file itself, at the host's address.
    await eventually(
      () =>
        program.driver.executeScript(`const imgs = [...document.querySelectorAll('.rows .row img.thumb')]
          return imgs.length === ${images.length} && imgs.every((i) => i.complete && i.naturalWidth > 0)`),
      'every row to draw its small copy',
    )
  })

  test('single files are appended; the same file twice gives two rows', async () => {
    const photo = join(folder, 'photo_1.jpg')
    await dropFiles(program, [photo, join(folder, 'notes.txt'), photo])
    const shown = await finishedRows(program.driver, images.length + 2)
    assert.deepEqual(shown.slice(-2).map((r) => r.name), ['photo_1.jpg', 'photo_1.jpg'])
    assert.deepEqual(shown.slice(-2).map((r) => r.dims), ['640×480', '640×480'])
  })

  test('a dropped file deleted since is answered at its address with the reason, not as released', async () => {
    const elsewhere = join(home, 'elsewhere')
    mkdirSync(elsewhere)
    const path = join(elsewhere, 'later.svg')
    writeSvgIcon(path)
    await dropFiles(program, [path])
    // An SVG's small copy is the file itself, at the host's address.
    const url = await eventually(
      () =>
        program.driver.executeScript(`const src = [...document.querySelectorAll('.rows .row img.thumb')].at(-1)?.getAttribute('src')
          return src?.startsWith('app://mqdz/held/') && src`),
      'the new row to show the file at its address',
    )
    const fetchAt = () =>
      program.driver.executeScript('return fetch(arguments[0]).then(async (r) => [r.status, await r.text()])', url)
    assert.equal((await fetchAt())[0], 200)
    rmSync(path)
    assert.deepEqual(await fetchAt(), [410, '原图已被移动或修改，请重新添加图片'])
  })
})

describe('picking in the open dialog', () => {
  const dialog = (patience) =>
    eventually(
      async () => (await xdotool('search', '--onlyvisible', '--name', '^选择图片文件$').catch(() => '')).split('\n')[0],
      'the open dialog to show',
      patience,
    )
  const dialogGone = () =>
    eventually(
      async () => (await xdotool('search', '--onlyvisible', '--name', '^选择图片文件$').catch(() => '')) === '',
      'the open dialog to close',
    )
  // A click on the empty panel, as a person starts picking.
  async function openDialog() {
    if ((await rows(program.driver)).length > 0) await clickButton(program, '清空')
    await eventually(
      () => program.driver.executeScript("return document.querySelector('.empty') !== null"),
      'the empty panel',
    )
    // A click that comes while the list still redraws may miss; a person clicks again.
    const id = await eventually(async () => {
      await clickElement(program, '.empty')
      return dialog(2000).catch(() => '')
    }, 'the open dialog to show after a click on the empty panel')
    await eventually(async () => {
      await xdotool('windowactivate', '--sync', id).catch(() => {})
      return (await xdotool('getactivewindow')) === id
    }, 'the open dialog to take the keyboard')
    // Keys typed while the dialog still lays itself out may be lost.
    await new Promise((r) => setTimeout(r, 500))
    return id
  }

  test('a file typed into the location field arrives as a finished row', async () => {
    await openDialog()
    await xdotool('key', '--clearmodifiers', 'ctrl+l')
    await xdotool('type', '--delay', '20', join(folder, 'shot.png'))
    // The first Return may only take the entry's completion, as it does for a person.
    await eventually(async () => {
      await xdotool('key', 'Return')
      await new Promise((r) => setTimeout(r, 300))
      return (await xdotool('search', '--onlyvisible', '--name', '^选择图片文件$').catch(() => '')) === ''
    }, 'the open dialog to accept the file')
    const shown = await finishedRows(program.driver, 1)
    assert.deepEqual(
      shown.map(({ name, dims, size }) => ({ name, dims, size })),
      [expectedRow(['shot.png', '480×320'])],
    )
  })

  test('cancelling the dialog adds nothing and shows nothing', async () => {
    await openDialog()
    await xdotool('key', 'Escape')
    await dialogGone()
    await new Promise((r) => setTimeout(r, 500))
    assert.deepEqual(await rows(program.driver), [])
    assert.deepEqual(await toasts(program.driver), [])
  })
})

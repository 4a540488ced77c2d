// Results leave the real window: saved into the download folder under the program's working
// directory with free names, written over the files they came from (copies made for the
// test), and copied to the clipboard as a PNG that another program reads back; "清空" then
// empties the list.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { inflateSync } from 'node:zlib'
import { after, before, test } from 'node:test'

import { clickButton, clickRowButton, finishedRows, footer, rows, sizeText, toastMatching } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { copyAnimatedGif, writePhoto, writeScreenshot, writeSvgIcon } from './support/images.js'
import { enginesLoaded, startProgram } from './support/program.js'
import { eventually } from './support/wait.js'

const run = promisify(execFile)
const DOWNLOADS = '图片压缩-下载'

let program
let home
let originals
let work
let downloads

const head = (bytes, text) => bytes.subarray(0, text.length).equals(Buffer.from(text, 'latin1'))
// name and what its result must look like.
const images = [
  ['anim.gif', (b) => head(b, 'GIF89a')],
  ['icon.svg', (b) => /^(<\?xml[^>]*>)?<svg[^]*<\/svg>$/.test(b.toString().trim()) && !b.includes('<!--')],
  ['photo.jpg', (b) => head(b, '\xff\xd8\xff')],
  ['shot.png', (b) => head(b, '\x89PNG\r\n\x1a\n')],
]

// The inflated scanlines of an 8-bit PNG, read chunk by chunk; throws on a broken file.
function pngPixelRows(png) {
  let at = 8
  let ihdr
  const data = []
  for (;;) {
    const length = png.readUInt32BE(at)
    const type = png.subarray(at + 4, at + 8).toString('latin1')
    const body = png.subarray(at + 8, at + 8 + length)
    if (type === 'IHDR') ihdr = body
    if (type === 'IDAT') data.push(body)
    at += 12 + length
    if (type === 'IEND') break
  }
  assert.equal(ihdr[8], 8, 'bit depth')
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[ihdr[9]]
  return { channels, rows: inflateSync(Buffer.concat(data)) }
}

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'mqdz-export-'))
  originals = join(home, 'originals')
  work = join(home, 'work')
  downloads = join(home, DOWNLOADS)
  mkdirSync(originals)
  mkdirSync(work)
  await writePhoto(join(originals, 'photo.jpg'), { seed: 3 })
  await writeScreenshot(join(originals, 'shot.png'))
  copyAnimatedGif(join(originals, 'anim.gif'))
  writeSvgIcon(join(originals, 'icon.svg'))
  for (const [name] of images) copyFileSync(join(originals, name), join(work, name))
  program = await startProgram({ cwd: home })
  await enginesLoaded(program)
  await dropFiles(program, [work])
  await finishedRows(program.driver, images.length)
})

after(async () => {
  await program?.stop()
  rmSync(home, { recursive: true, force: true })
})

test('"导出全部" saves every result under a free name and counts them in the toast', async () => {
  await clickButton(program, '导出全部')
  await toastMatching(program.driver, 'success', /^已保存 4 个文件$/)
  const shown = await rows(program.driver)
  assert.deepEqual(readdirSync(downloads).sort(), shown.map((r) => r.name).sort())
  for (const [name, looksRight] of images) {
    const saved = readFileSync(join(downloads, name))
    assert.ok(looksRight(saved), `${name} is still its format: ${saved.subarray(0, 40)}`)
    const row = shown.find((r) => r.name === name)
    assert.equal(sizeText(saved.length), row.result, `${name} has the size the list shows`)
    assert.ok(saved.length <= statSync(join(originals, name)).size, `${name} is not larger`)
  }

  // Saving again keeps the first files and adds numbered ones.
  await clickButton(program, '导出全部')
  await eventually(() => readdirSync(downloads).length === 2 * images.length, 'the second save')
  const again = readdirSync(downloads).filter((n) => n.includes('(1)')).sort()
  assert.deepEqual(again, ['anim(1).gif', 'icon(1).svg', 'photo(1).jpg', 'shot(1).png'])
  for (const name of again) {
    assert.deepEqual(readFileSync(join(downloads, name)), readFileSync(join(downloads, name.replace('(1)', ''))))
  }
})

test('the overwrite button, clicked twice, writes each result over its source copy', async () => {
  await clickButton(program, '覆盖原图')
  await clickButton(program, '确认覆盖？')
  await toastMatching(program.driver, 'success', /^已覆盖 4 个文件$/)
  for (const [name] of images) {
    assert.deepEqual(readFileSync(join(work, name)), readFileSync(join(downloads, name)), name)
  }
  // The photo and the screenshot surely shrank, so their sources really changed.
  for (const name of ['photo.jpg', 'shot.png']) {
    assert.ok(statSync(join(work, name)).size < statSync(join(originals, name)).size, name)
  }
  assert.match(await footer(program.driver), /覆盖原图/)
})

// name, the pixel size of the PNG on the clipboard (a GIF's first frame, an SVG at its size)
const copies = [
  ['anim.gif', 160, 120],
  ['icon.svg', 64, 48],
  ['photo.jpg', 640, 480],
]

for (const [name, width, height] of copies) {
  test(`copying ${name} puts a ${width}×${height} PNG on the clipboard for other programs`, async () => {
    await clickRowButton(program, name, '复制压缩结果到剪贴板')
    await toastMatching(program.driver, 'success', /^已复制到剪贴板$/)
    const png = await eventually(async () => {
      const { stdout } = await run('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], {
        encoding: 'buffer',
        maxBuffer: 64 << 20,
      })
      return stdout.length > 24 && stdout.readUInt32BE(16) === width && stdout.readUInt32BE(20) === height && stdout
    }, `a ${width}×${height} PNG on the clipboard`)
    assert.ok(head(png, '\x89PNG\r\n\x1a\n'))
    const pixels = pngPixelRows(png)
    assert.equal(pixels.rows.length, height * (1 + width * pixels.channels))
  })
}

test('"清空" empties the list and shows the empty panel again', async () => {
  await clickButton(program, '清空')
  await eventually(async () => (await rows(program.driver)).length === 0, 'the rows to go')
  assert.equal(await footer(program.driver), null)
  assert.ok(await program.driver.executeScript("return document.querySelector('.empty').textContent.includes('拖入图片，开始压缩')"))
})

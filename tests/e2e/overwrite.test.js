// Overwriting writes back only to the very file that was loaded, under its own name: a file
// whose name is not UTF-8 (测试.jpg written on a Chinese Windows system, in GBK) is loaded by a
// drop, listed under a readable name and written back under its own bytes; a file swapped for
// a link after loading is refused, and the link's target keeps its content. A file deleted and
// made again under its name is not the loaded one either; a link in a dropped folder is written
// through only to a file inside that folder; blanks at the edges of a name are part of it.
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'

import { clickButton, finishedRows, rows, toastMatching } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { writePhoto, writeSvgIcon } from './support/images.js'
import { enginesLoaded, startProgram } from './support/program.js'

const GBK_NAME = Buffer.from([0xb2, 0xe2, 0xca, 0xd4, ...Buffer.from('.jpg')])
// Each byte that is no UTF-8 is shown as U+FFFD.
const SHOWN_NAME = '\ufffd\ufffd\ufffd\ufffd.jpg'

let program
let home
let work
let gbkPath

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'mqdz-overwrite-'))
  work = join(home, 'work')
  mkdirSync(work)
  await writePhoto(join(work, 'photo.jpg'), { seed: 5 })
  gbkPath = Buffer.concat([Buffer.from(`${work}/`), GBK_NAME])
  renameSync(join(work, 'photo.jpg'), gbkPath)
  writeSvgIcon(join(work, 'logo.svg'))
  writeFileSync(join(home, 'bashrc'), 'echo hello\n')
  program = await startProgram({ cwd: home })
  await enginesLoaded(program)
})

after(async () => {
  await program?.stop()
  rmSync(home, { recursive: true, force: true })
})

const confirmOverwrite = async () => {
  await clickButton(program, '覆盖原图')
  await clickButton(program, '确认覆盖？')
}

test('a file named in GBK, dropped by itself, is listed and overwritten under its own name', async () => {
  const before = statSync(gbkPath).size
  // Its address, %XX for each byte, as a file manager puts it in the drag.
  const address = `file://${work}/${[...GBK_NAME].map((b) => (b < 0x80 ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase()}`)).join('')}`
  await dropFiles(program, [address])
  const [row] = await finishedRows(program.driver, 1)
  assert.equal(row.name, SHOWN_NAME)
  assert.notEqual(row.badge, '失败')

  await confirmOverwrite()
  await toastMatching(program.driver, 'success', /^已覆盖 1 个文件$/)
  assert.ok(statSync(gbkPath).size < before, 'the file under the GBK name got the smaller result')
  assert.ok(readFileSync(gbkPath).subarray(0, 3).equals(Buffer.from([0xff, 0xd8, 0xff])))
  assert.deepEqual(readdirSync(work, { encoding: 'buffer' }).map((n) => n.toString('hex')).sort(),
    [GBK_NAME, Buffer.from('logo.svg')].map((n) => n.toString('hex')).sort())
})

test('overwriting is refused once the loaded file was swapped for a link, and the target keeps its content', async () => {
  await dropFiles(program, [join(work, 'logo.svg')])
  await finishedRows(program.driver, 2)
  assert.deepEqual((await rows(program.driver)).map((r) => r.name), [SHOWN_NAME, 'logo.svg'])
  unlinkSync(join(work, 'logo.svg'))
  symlinkSync(join(home, 'bashrc'), join(work, 'logo.svg'))

  await confirmOverwrite()
  await toastMatching(program.driver, 'error', /覆盖文件失败 \(logo\.svg\): 文件在载入后已被移动、删除、替换或修改/)
  assert.equal(readFileSync(join(home, 'bashrc'), 'utf8'), 'echo hello\n')
  assert.equal(readdirSync(home).sort().join(','), 'bashrc,work')
})

// Each of the following starts a window of its own, so that no earlier row takes part in its
// overwrite.
async function withProgram(body) {
  const own = await startProgram({ cwd: home })
  try {
    await enginesLoaded(own)
    await body(own)
  } finally {
    await own.stop()
  }
}

const confirmOverwriteIn = async (p) => {
  await clickButton(p, '覆盖原图')
  await clickButton(p, '确认覆盖？')
}

test('a loaded file deleted and made again under its name is not overwritten', async () => {
  const folder = join(home, 'again')
  mkdirSync(folder)
  const path = join(folder, 'photo.jpg')
  await writePhoto(path, { seed: 7 })
  await withProgram(async (p) => {
    await dropFiles(p, [path])
    await finishedRows(p.driver, 1)
    unlinkSync(path)
    // ext4 gives the new file the inode the old one had.
    await writePhoto(path, { seed: 8, width: 500 })
    const newcomer = readFileSync(path)

    await confirmOverwriteIn(p)
    await toastMatching(p.driver, 'error', /覆盖文件失败 \(photo\.jpg\): 文件在载入后已被移动、删除、替换或修改/)
    assert.ok(readFileSync(path).equals(newcomer), 'the new file keeps its content')
    assert.deepEqual(readdirSync(folder), ['photo.jpg'])
  })
})

test('a link in a dropped folder that leads out of it is not written through', async () => {
  const pictures = join(home, 'Pictures')
  const dropped = join(home, 'unpacked')
  mkdirSync(pictures)
  mkdirSync(dropped)
  await writePhoto(join(pictures, 'x.jpg'), { seed: 9 })
  const outside = readFileSync(join(pictures, 'x.jpg'))
  symlinkSync(join(pictures, 'x.jpg'), join(dropped, 'a.jpg'))
  await withProgram(async (p) => {
    await dropFiles(p, [dropped])
    const [row] = await finishedRows(p.driver, 1)
    assert.equal(row.name, 'a.jpg')

    await confirmOverwriteIn(p)
    await toastMatching(p.driver, 'error', /覆盖文件失败 \(a\.jpg\): 链接指向拖入的文件夹之外，未覆盖/)
    assert.ok(readFileSync(join(pictures, 'x.jpg')).equals(outside), 'x.jpg is as it was')
    assert.deepEqual(readdirSync(pictures), ['x.jpg'])
    assert.deepEqual(readdirSync(dropped), ['a.jpg'])
  })
})

test('a folder whose name ends in a blank and a file whose name begins with one load and are overwritten under those names', async () => {
  const folder = join(home, 'blanks')
  mkdirSync(join(folder, 'album '), { recursive: true })
  await writePhoto(join(folder, ' shot.jpg'), { seed: 10 })
  await writePhoto(join(folder, 'album ', 'b.jpg'), { seed: 11 })
  writeFileSync(join(folder, 'shot.jpg'), 'the trimmed name is another file')
  const before = [statSync(join(folder, ' shot.jpg')).size, statSync(join(folder, 'album ', 'b.jpg')).size]
  await withProgram(async (p) => {
    await dropFiles(p, [join(folder, ' shot.jpg'), join(folder, 'album ')])
    await finishedRows(p.driver, 2)
    const names = await p.driver.executeScript(
      "return [...document.querySelectorAll('.row .name')].map((n) => n.textContent)")
    assert.deepEqual(names, [' shot.jpg', 'b.jpg'])

    await confirmOverwriteIn(p)
    await toastMatching(p.driver, 'success', /^已覆盖 2 个文件$/)
    assert.ok(statSync(join(folder, ' shot.jpg')).size < before[0])
    assert.ok(statSync(join(folder, 'album ', 'b.jpg')).size < before[1])
    assert.equal(readFileSync(join(folder, 'shot.jpg'), 'utf8'), 'the trimmed name is another file')
    assert.deepEqual(readdirSync(folder).sort(), [' shot.jpg', 'album ', 'shot.jpg'])
  })
})

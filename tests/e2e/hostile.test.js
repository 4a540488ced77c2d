// A folder of hostile files dropped onto the real window together with good images: every
// hostile file fails with a message a person can read, every good one is compressed, the
// window keeps answering the pointer, and "导出全部" writes the good results only.
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'

import { clickButton, clickRowButton, rows, toastMatching } from './support/batch.js'
import { dropFiles } from './support/drop.js'
import { copyAnimatedGif, writePhoto, writeScreenshot, writeSvgIcon } from './support/images.js'
import { moveTo } from './support/pointer.js'
import { enginesLoaded, ROOT, startProgram, windowGeometry, xdotool } from './support/program.js'
import { eventually } from './support/wait.js'

const DOWNLOADS = '图片压缩-下载'
const SECRET = 'secret-4711-do-not-show'

let program
let home
let incoming

const head = (bytes, text) => bytes.subarray(0, text.length).equals(Buffer.from(text, 'latin1'))
const firstHalf = (path) => {
  const bytes = readFileSync(path)
  return bytes.subarray(0, Math.floor(bytes.length / 2))
}

// name and what its result must look like.
const good = [
  ['anim.gif', (b) => head(b, 'GIF89a')],
  ['icon.svg', (b) => /^(<\?xml[^>]*>)?<svg[^]*<\/svg>$/.test(b.toString().trim())],
  ['photo.jpg', (b) => head(b, '\xff\xd8\xff')],
  ['shot.png', (b) => head(b, '\x89PNG\r\n\x1a\n')],
]

// name and how it is written, from the good files already in `dir`.
const hostile = [
  ['cut-photo.jpg', (dir) => firstHalf(join(dir, 'photo.jpg'))],
  ['cut-shot.png', (dir) => firstHalf(join(dir, 'shot.png'))],
  ['cut-anim.gif', (dir) => firstHalf(join(dir, 'anim.gif'))],
  ['huge.png', () => readFileSync(join(ROOT, 'tests/fixtures/decode/ihdr_claims_100000x100000.png'))],
  ['empty.jpg', () => Buffer.alloc(0)],
  ['notes.gif', () => Buffer.from('these are notes, not a picture\n')],
  ['photo-really.png', (dir) => readFileSync(join(dir, 'photo.jpg'))],
  ['broken.svg', () => Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect x="1"')],
  ['entity.svg', (dir) => Buffer.from(`<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY secret SYSTEM "file://${join(dir, '..', 'secret.txt')}">]>
<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><text>&secret;</text></svg>
`)],
  ['script.svg', () => Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">
<script>document.title = 'owned'</script><rect width="20" height="20" fill="red"/></svg>
`)],
]

// Files that are what their names say, if odd: a JPEG named .png is decoded by its content and
// compared as a PNG; SVG is minified as text, never parsed or rendered by the engine, so a
// malformed one, an external entity and a script pass through unexpanded and unrun. They come
// out done; what must hold is that nothing of the entity's target and no script reaches the
// window or the results.
const TAKEN = ['photo-really.png', 'broken.svg', 'entity.svg', 'script.svg']
const refused = hostile.filter(([name]) => !TAKEN.includes(name))

// Texts no person should be shown: empty, an exception's or a program's inner words.
const RAW = /undefined|null|\[object|NaN|exception|what\(\)|std::|terminate|\{|\}/i

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'mqdz-hostile-'))
  incoming = join(home, 'incoming')
  mkdirSync(incoming)
  writeFileSync(join(home, 'secret.txt'), SECRET)
  await writePhoto(join(incoming, 'photo.jpg'), { seed: 5 })
  await writeScreenshot(join(incoming, 'shot.png'))
  copyAnimatedGif(join(incoming, 'anim.gif'))
  writeSvgIcon(join(incoming, 'icon.svg'))
  for (const [name, make] of hostile) writeFileSync(join(incoming, name), make(incoming))
  program = await startProgram({ cwd: home })
  await enginesLoaded(program)
  await dropFiles(program, [incoming])
  let last = []
  await eventually(async () => {
    last = await rows(program.driver)
    const names = new Set(last.map((r) => r.name))
    return [...good, ...hostile].every(([name]) => names.has(name)) &&
      last.every((r) => r.badge !== '待处理' && r.badge !== '处理中')
  }, () => `every row to finish; saw ${JSON.stringify(last)}`, 60000)
})

after(async () => {
  await program?.stop()
  rmSync(home, { recursive: true, force: true })
})

const detailOpen = () => program.driver.executeScript("return !!document.querySelector('[data-testid=detail-layer] [role=dialog]')")

async function closeDetail() {
  const [x, y, width, height] = await program.driver.executeScript(
    `const r = document.querySelector('[data-testid="detail-layer"] button[title="关闭"]').getBoundingClientRect()
     return [r.x, r.y, r.width, r.height]`,
  )
  const g = await windowGeometry(program.window)
  await moveTo(g.x + x + width / 2, g.y + y + height / 2)
  await xdotool('click', 1)
  await eventually(async () => !(await detailOpen()), 'the detail to close')
}

const badgeOf = async (name) =>
  (await rows(program.driver)).find((r) => r.name === name)?.badge

test('every good file is compressed', async () => {
  for (const [name] of good) assert.match((await badgeOf(name)) ?? '', /^(?:[+-]\d+\.\d%|0%)$/, name)
})

for (const [name] of refused) {
  test(`${name} ends in "失败"`, async () => {
    assert.equal(await badgeOf(name), '失败', name)
  })
}

test('a JPEG named .png and odd SVGs are taken for what they are', async () => {
  for (const name of TAKEN) assert.match((await badgeOf(name)) ?? '', /^(?:[+-]\d+\.\d%|0%)$/, name)
})

// Opening each failed row with the real pointer also shows that the window still answers.
for (const [name] of refused) {
  test(`${name} tells why it failed in words a person can read`, async () => {
    // The list draws only the rows near its view.
    await eventually(() => program.driver.executeScript(
      `const row = [...document.querySelectorAll('.row')].find((r) => r.querySelector('.name').textContent.trim() === arguments[0])
       row?.scrollIntoView({ block: 'center' })
       return !!row`, name), `the row of ${name}`)
    await clickRowButton(program, name, '打开详情')
    await eventually(detailOpen, `the detail of ${name}`)
    const text = await eventually(
      () => program.driver.executeScript(
        "const s = document.querySelector('[data-testid=status-text]'); return s && s.textContent.trim()"),
      `the status text of ${name}`,
    )
    await closeDetail()
    assert.match(text, /\p{Script=Han}/u, `${name}: ${text}`)
    assert.doesNotMatch(text, RAW, `${name}: ${text}`)
    assert.ok(!text.includes(SECRET) && !text.includes(home), `${name}: ${text}`)
  })
}

test('"导出全部" writes every good result and nothing of a refused file', async () => {
  await clickButton(program, '导出全部')
  await toastMatching(program.driver, 'success', /^已保存 \d+ 个文件$/)
  const saved = readdirSync(join(home, DOWNLOADS))
  for (const [name, looksRight] of good) {
    assert.ok(saved.includes(name), `${name} in ${saved}`)
    const bytes = readFileSync(join(home, DOWNLOADS, name))
    assert.ok(looksRight(bytes), `${name}: ${bytes.subarray(0, 40)}`)
  }
  for (const [name] of refused) assert.ok(!saved.includes(name), `${name} in ${saved}`)
  for (const name of saved) assert.ok(!readFileSync(join(home, DOWNLOADS, name)).includes(SECRET), name)
})

test('"导出全部" writes exactly the finished results', () => {
  const saved = readdirSync(join(home, DOWNLOADS)).sort()
  assert.deepEqual(saved, [...good.map(([name]) => name), ...TAKEN].sort())
  const entity = readFileSync(join(home, DOWNLOADS, 'entity.svg'), 'utf8')
  assert.match(entity, /&secret;/, 'the entity stays a reference')
})

// The page's own title is untouched: no script from a dropped SVG ran in the window.
test('no script from a dropped file ran in the window', async () => {
  assert.notEqual(await program.driver.getTitle(), 'owned')
})

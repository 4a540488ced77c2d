// Every visible text of the window draws real glyphs, also on a machine without a CJK font of
// its own: the empty window, a list row, the detail dialog and the settings panel. A character counts as missing
// when it draws exactly like an unassigned code point in the same font.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { dropFiles } from './support/drop.js'
import { writePhoto } from './support/images.js'
import { startProgram } from './support/program.js'
import { eventually } from './support/wait.js'

// Runs in the page: the characters of visible texts under `scope` that draw as missing glyphs.
// The font comes in parts by Unicode range that the page fetches when a text first needs one,
// so the parts these texts use are loaded before drawing them.
const MISSING = `
  const done = arguments[arguments.length - 1]
  const scope = document.querySelector(arguments[0])
  const canvas = document.createElement('canvas')
  canvas.width = canvas.height = 48
  const g = canvas.getContext('2d', { willReadFrequently: true })
  const draw = (font, c) => {
    g.clearRect(0, 0, 48, 48)
    g.font = font
    g.fillText(c, 4, 36)
    return g.getImageData(0, 0, 48, 48).data.join()
  }
  const texts = []
  const walker = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT)
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement
    const r = el.getBoundingClientRect()
    if (!n.textContent.trim() || r.width === 0 || getComputedStyle(el).visibility === 'hidden') continue
    texts.push({ font: '28px ' + getComputedStyle(el).fontFamily, text: n.textContent })
  }
  Promise.all(texts.map(({ font, text }) => document.fonts.load(font, text))).then(() => {
    const missing = new Set()
    for (const { font, text } of texts) {
      const unassigned = draw(font, '\\u0378')
      for (const c of text) if (c.trim() && c.codePointAt(0) > 0x7f && draw(font, c) === unassigned) missing.add(c)
    }
    done({ texts: texts.length, missing: [...missing].join('') })
  }, (e) => done({ texts: 0, missing: String(e) }))`

describe('glyphs', () => {
  let p
  let folder
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'mqdz-glyphs-'))
    await writePhoto(join(folder, '照片.jpg'), { width: 320, height: 240 })
    p = await startProgram({ cwd: folder })
    await p.driver.executeAsyncScript('document.fonts.ready.then(() => arguments[arguments.length - 1]())')
  })
  after(() => {
    p?.stop()
    rmSync(folder, { recursive: true, force: true })
  })

  const check = async (scope) => {
    const seen = await p.driver.executeAsyncScript(MISSING, scope)
    assert.ok(seen.texts > 0, `no visible text under ${scope}`)
    return seen.missing
  }

  test('the empty window, a list row, the detail dialog and the settings panel draw every Chinese character', async () => {
    assert.equal(await check('#app'), '')

    await dropFiles(p, [join(folder, '照片.jpg')])
    const rowShown = () => p.driver.executeScript("return document.querySelectorAll('.rows .row').length === 1")
    await eventually(rowShown, 'the dropped photo in the list')
    assert.equal(await check('.rows .row'), '')

    await p.driver.executeScript(
      "document.querySelector('.rows .row').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))",
    )
    const detailShown = () => p.driver.executeScript("return !!document.querySelector('[data-testid=detail-layer] .name')")
    await eventually(detailShown, 'the detail dialog')
    assert.equal(await check('[data-testid=detail-layer]'), '')

    await p.driver.executeScript("document.querySelector('[data-testid=detail-layer] .close').click()")
    await p.driver.executeScript("document.querySelector('header.topbar button[title=\"设置\"]').click()")
    const panelShown = () => p.driver.executeScript("return !!document.querySelector('.settings-layer [role=dialog]')")
    await eventually(panelShown, 'the settings panel')
    assert.equal(await check('.settings-layer'), '')
  })

  test('takes a missing font for what it is', async (t) => {
    // With a CJK font installed on the machine the fallback finds it; there is nothing to take away.
    if (execFileSync('fc-list', [':lang=zh']).toString().trim()) return t.skip('a CJK font is installed')
    await p.driver.executeScript(
      `for (const s of document.querySelectorAll('style')) if (s.textContent.includes('@font-face')) s.remove()`,
    )
    assert.notEqual(await check('#app'), '')
  })
})

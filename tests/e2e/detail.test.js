// The image detail view on the real window: a photo dropped onto it, opened by a double-click
// on its row, compared, cropped by a drag on the stage and resized through one field. What
// the window shows is read from screenshots; sizes are checked against the images the page
// decoded and, at the end, against the bytes written over the photo on disk. With
// MQDZ_E2E_SHOTS set to a folder the screenshots are kept there for a person to look at.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { dropFiles } from './support/drop.js'
import { decodePng } from './support/png.js'
import { moveTo, press, release } from './support/pointer.js'
import { PROGRAM, startProgram, windowGeometry, windowOnScreen, xdotool } from './support/program.js'
import { eventually } from './support/wait.js'

// Odd sizes, so that a fitted display factor never maps source pixels onto whole stage pixels.
const W = 1003
const H = 677
const NAME = 'photo.jpg'
const CJPEG = join(dirname(dirname(PROGRAM)), '..', '_deps', 'mozjpeg', 'install', 'bin', 'cjpeg')
const SHOTS = process.env.MQDZ_E2E_SHOTS

// A picture with gradients, a disc, a block and stripes, so that the compressor has something
// to save and screenshots can be compared with it. Grain of 0 to 23 is added on top.
function paint(x, y) {
  let rgb = [(x / W) * 200 + 30, (y / H) * 180 + 40, 160 - (x / W) * 100]
  const dx = x - 0.35 * W
  const dy = y - 0.45 * H
  if (dx * dx + dy * dy < (0.2 * H) ** 2) rgb = [240, 200, 40]
  if (x > 0.6 * W && x < 0.85 * W && y > 0.2 * H && y < 0.7 * H) rgb = [30, 60, 150]
  if (Math.floor(y / 12) % 9 === 0) rgb = rgb.map((c) => c * 0.6)
  return rgb
}

function photoPpm() {
  const pixels = Buffer.alloc(W * H * 3)
  let seed = 7
  const grain = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 24) % 24
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const n = grain()
      paint(x, y).forEach((c, k) => (pixels[3 * (y * W + x) + k] = Math.min(255, c + n)))
    }
  }
  return Buffer.concat([Buffer.from(`P6\n${W} ${H}\n255\n`), pixels])
}

// The photo's colour at source point (u, v), darkened by `shade` (0 for none), seen in a
// screenshot at (x, y): within 32 per channel of the painted colour plus half the grain.
function showsPhoto(shot, x, y, u, v, shade = 0) {
  const want = paint(u, v).map((c) => (c + 12) * (1 - shade))
  const got = shot.pixel(x, y)
  return want.every((c, k) => Math.abs(c - got[k]) <= 32) || `${got} at ${x},${y} for ${want.map(Math.round)}`
}

// Width and height from the first start-of-frame marker of a JPEG.
function jpegSize(bytes) {
  let i = 2
  while (i + 9 < bytes.length) {
    if (bytes[i] !== 0xff) throw new Error(`no JPEG marker at ${i}`)
    const marker = bytes[i + 1]
    const length = bytes.readUInt16BE(i + 2)
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { width: bytes.readUInt16BE(i + 7), height: bytes.readUInt16BE(i + 5) }
    }
    i += 2 + length
  }
  throw new Error('no start-of-frame marker')
}

// The size text of the views, written out again: below 1000 bytes in B, else one decimal.
function sizeText(n) {
  if (n < 1000) return `${n} B`
  let t = 1
  while (n >= 1000 ** (t + 1)) t++
  const tenths = Math.floor((10 * n) / 1000 ** t + 0.5)
  return `${Math.floor(tenths / 10)}.${tenths % 10}${'KMGTPEZY'[t - 1]}B`
}

describe('the image detail view', () => {
  let program
  let folder
  let origin // the window's top-left corner on the screen

  const script = (body, ...args) => program.driver.executeScript(body, ...args)

  const rectOf = (css) =>
    script(
      `const e = document.querySelector(arguments[0])
       if (!e) return null
       const r = e.getBoundingClientRect()
       return { x: r.x, y: r.y, width: r.width, height: r.height }`,
      css,
    )

  // The button inside `scope` whose text is `text`, as its rectangle and state.
  const buttonOf = (scope, text) =>
    script(
      `const b = [...document.querySelectorAll(arguments[0] + ' button')]
         .find((e) => e.textContent.trim() === arguments[1])
       if (!b) return null
       const r = b.getBoundingClientRect()
       return { x: r.x, y: r.y, width: r.width, height: r.height, disabled: b.disabled, title: b.title }`,
      scope,
      text,
    )

  const rows = () =>
    script(`return [...document.querySelectorAll('.rows .row')].map((r) => ({
      name: r.querySelector('.name').textContent.trim(),
      dims: r.querySelector('.dims').textContent.trim(),
      size: r.querySelector('.size:not(.result)').textContent.trim(),
      result: r.querySelector('.size.result').textContent.trim(),
    }))`)

  const dialog = () =>
    script(`const d = document.querySelector('[role="dialog"]')
      if (!d) return null
      const has = (id) => !!d.querySelector('[data-testid="' + id + '"]')
      return {
        name: d.querySelector('.head .name').textContent.trim(),
        size: d.querySelector('[data-testid="detail-size"]').textContent.trim(),
        status: d.querySelector('[data-testid="status-text"]')?.textContent.replace(/\\s+/g, ' ').trim(),
        compare: has('compare-area'),
        crop: has('crop-stage'),
        resize: has('resize-bar'),
      }`)

  const at = (p) => moveTo(origin.x + p.x, origin.y + p.y)
  const centre = (r) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 })

  async function click(r) {
    await at(centre(r))
    await xdotool('click', 1)
  }

  async function key(name) {
    await xdotool('key', '--clearmodifiers', name)
  }

  // What the screen shows of the window, until `check` passes on it; a change not drawn yet is
  // taken again.
  async function screenshotUntil(name, check, what) {
    let last = ''
    const png = await eventually(async () => {
      const bytes = await windowOnScreen(program.window)
      const seen = check(decodePng(bytes))
      if (seen === true) return bytes
      last = seen
      return false
    }, () => `${what}; ${last}`)
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true })
      writeFileSync(join(SHOTS, `${name}.png`), png)
    }
  }

  // The source size of the images shown in the compare area, as the page decoded them.
  const compareImages = () =>
    script(`return [...document.querySelectorAll('[data-testid="compare-area"] .layer img')]
      .map((i) => ({ complete: i.complete, width: i.naturalWidth, height: i.naturalHeight }))`)

  // The row once its compression has finished, whatever name it carries then.
  const doneRow = (what) =>
    eventually(async () => {
      const [row] = await rows()
      return row && row.result !== '—' && row
    }, what)

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'mqdz-detail-'))
    writeFileSync(join(folder, 'photo.ppm'), photoPpm())
    execFileSync(CJPEG, ['-quality', '97', '-outfile', join(folder, NAME), join(folder, 'photo.ppm')])
    program = await startProgram()
    await eventually(() => script('return !document.querySelector(".loading")'), 'the engines to load')
    await dropFiles(program, [join(folder, NAME)])
    origin = await windowGeometry(program.window)
  })

  after(async () => {
    await program?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  test('a double-click on the finished row opens the comparison of source and result', async () => {
    const row = await doneRow('the dropped photo to be compressed')
    assert.deepEqual({ name: row.name, dims: row.dims }, { name: NAME, dims: `${W}×${H}` })

    const r = await rectOf('.rows .row')
    await at(centre(r))
    await xdotool('click', '--repeat', 2, '--delay', 80, 1)
    const d = await eventually(dialog, 'the detail dialog')
    assert.equal(d.name, NAME)
    assert.equal(d.size, `${W}×${H}`)
    await eventually(async () => (await dialog()).compare, 'the compare area')
    assert.match((await dialog()).status, new RegExp(`^${row.size.replace('.', '\\.')} → ${row.result.replace('.', '\\.')}`))

    // Fitted, the image fills the area's width or height and is centred; the divider follows
    // the pointer to 30 percent of the image width.
    const area = await rectOf('[data-testid="compare-area"]')
    const layer = await rectOf('[data-testid="compare-area"] .layer.result')
    const s = Math.min(area.width / W, area.height / H)
    assert.ok(Math.abs(layer.width - W * s) < 1 && Math.abs(layer.height - H * s) < 1, JSON.stringify(layer))
    assert.ok(Math.abs(layer.x - area.x - (area.width - W * s) / 2) < 1, JSON.stringify({ area, layer }))
    const pointerX = Math.round(layer.x + 0.3 * layer.width)
    await at({ x: pointerX, y: area.y + area.height / 2 })
    const divider = await eventually(async () => {
      const d = await rectOf('[data-testid="compare-area"] .divider')
      return Math.abs(centre(d).x - pointerX) < 1.5 && d
    }, 'the divider to follow the pointer')
    assert.ok(Math.abs(divider.height - area.height) < 1, 'the divider spans the area')

    // Both layers show the photo: the source left of the divider, the result right of it,
    // nowhere the checkerboard behind them.
    const onScreen = (u, v) => [layer.x + (u / W) * layer.width, layer.y + (v / H) * layer.height]
    const points = [
      [0.15 * W, 0.3 * H], // source side
      [0.35 * W, 0.45 * H], // the disc, result side
      [0.72 * W, 0.45 * H], // the block
      [0.9 * W, 0.9 * H],
    ]
    await screenshotUntil(
      'detail-compare',
      (shot) => points.map(([u, v]) => showsPhoto(shot, ...onScreen(u, v), u, v)).find((r) => r !== true) ?? true,
      'the photo on both sides of the divider',
    )
  })

  test('the support float stays above the open dialog: the pointer reaches it, its card shows, a click keeps the dialog', async () => {
    const entry = await rectOf('.service-float .entry')
    const c = centre(entry)
    assert.equal(
      await script('return !!document.elementFromPoint(arguments[0], arguments[1])?.closest(".service-float")', c.x, c.y),
      true,
      'the float is the topmost element at its own place',
    )
    const cardShown = () => script('const k = document.querySelector(".service-float .card"); return !!k && k.offsetParent !== null')
    await at(c)
    await eventually(cardShown, 'the support card to show while the pointer is on the float')
    await xdotool('click', 1)
    // Give a wrongly routed click the time to close the dialog before looking.
    await new Promise((resolve) => setTimeout(resolve, 300))
    assert.notEqual(await dialog(), null, 'the detail dialog stays open')

    // Back onto the image, so that the next test starts from the compare view as the user left it.
    const area = await rectOf('[data-testid="compare-area"]')
    await at(centre(area))
    await eventually(async () => !(await cardShown()), 'the card to hide once the pointer left')
  })

  test('the wheel zooms about the pointer, a drag pans, a double-click fits again', async () => {
    const layerOf = () => rectOf('[data-testid="compare-area"] .layer.result')
    const fitted = await layerOf()
    const f = fitted.width / W
    // The pointer over the disc; the image point under it stays put while zooming.
    const p = { x: Math.round(fitted.x + 0.35 * fitted.width), y: Math.round(fitted.y + 0.45 * fitted.height) }
    await at(p)
    const under = (l) => ({ u: ((p.x - l.x) / l.width) * W, v: ((p.y - l.y) / l.height) * H })
    const before = under(fitted)

    await xdotool('click', 4) // away from the user
    const zoomed = await eventually(async () => {
      const l = await layerOf()
      return l.width > fitted.width + 1 && l
    }, 'the wheel to zoom in')
    assert.ok(Math.abs(zoomed.width / W - 1.15 * f) < 1e-3, `scale ${zoomed.width / W}, fit ${f}`)
    const after = under(zoomed)
    assert.ok(Math.abs(after.u - before.u) < 0.5 && Math.abs(after.v - before.v) < 0.5,
      JSON.stringify({ before, after }))

    // Panning moves the image by the pointer's travel; the divider keeps its place on it.
    const dividerOn = async (l) => (centre(await rectOf('[data-testid="compare-area"] .divider')).x - l.x) / l.width
    const pos = await dividerOn(zoomed)
    await press()
    try {
      for (const k of [1, 2, 3]) await at({ x: p.x + 20 * k, y: p.y + 12 * k })
    } finally {
      await release()
    }
    const panned = await eventually(async () => {
      const l = await layerOf()
      return Math.abs(l.x - zoomed.x - 60) < 0.5 && Math.abs(l.y - zoomed.y - 36) < 0.5 && l
    }, 'the image to follow the drag by 60, 36')
    assert.ok(Math.abs((await dividerOn(panned)) - pos) < 1e-3, 'the divider kept its place on the image')

    const isFitted = async () => {
      const l = await layerOf()
      return ['x', 'y', 'width', 'height'].every((k) => Math.abs(l[k] - fitted[k]) < 0.5)
    }
    await xdotool('click', '--repeat', 2, '--delay', 80, 1)
    await eventually(isFitted, 'the double-click to fit the image again')

    // At the fit scale, panned aside, a turn towards the user centres the image again.
    await press()
    try {
      await at({ x: p.x - 30, y: p.y })
      await at({ x: p.x - 50, y: p.y })
    } finally {
      await release()
    }
    await eventually(async () => !(await isFitted()), 'the fitted image to pan')
    await xdotool('click', 5)
    await eventually(isFitted, 'the wheel towards the user to fit the image')
  })

  test('a crop drawn on the stage is what the engine keeps, and the list shows it', async () => {
    await click(await buttonOf('[role="dialog"]', '裁剪'))
    await eventually(async () => (await dialog()).crop, 'the crop editor')
    // The first selection is the centred 80 percent.
    await eventually(
      async () => (await script('return document.querySelector(\'[data-testid="crop-size-label"]\')?.textContent.trim()')) ===
        `${Math.round(0.8 * W)}×${Math.round(0.8 * H)} px`,
      'the proposed selection',
    )

    // A drag from outside the proposed selection draws a new one.
    const stage = await rectOf('[data-testid="crop-stage"]')
    const s = Math.min(stage.width / W, stage.height / H)
    const box = { left: (stage.width - W * s) / 2, top: (stage.height - H * s) / 2 }
    const onStage = (u, v) => ({
      x: Math.round(stage.x + box.left + u * s),
      y: Math.round(stage.y + box.top + v * s),
    })
    const from = onStage(0.05 * W, 0.03 * H) // near the top: no room for the label above
    const to = onStage(0.63 * W, 0.71 * H)
    await at(from)
    await press()
    try {
      for (const f of [0.25, 0.5, 0.75, 1]) {
        await at({ x: from.x + f * (to.x - from.x), y: from.y + f * (to.y - from.y) })
      }
    } finally {
      await release()
    }

    // What the editor computes from the two pointer positions, in source pixels.
    const source = (p) => ({ u: (p.x - stage.x - box.left) / s, v: (p.y - stage.y - box.top) / s })
    const a = source(from)
    const b = source(to)
    const expected = {
      x: Math.round(Math.min(a.u, b.u)),
      y: Math.round(Math.min(a.v, b.v)),
      w: Math.round(Math.abs(b.u - a.u)),
      h: Math.round(Math.abs(b.v - a.v)),
    }
    const label = await eventually(async () => {
      const t = await script('return document.querySelector(\'[data-testid="crop-size-label"]\')?.textContent.trim()')
      return t === `${expected.w}×${expected.h} px` && t
    }, () => `the label to read ${expected.w}×${expected.h} px`)
    const shown = await rectOf('.crop-rect')
    // The label stays on the stage, which cuts off whatever reaches past its edges.
    const labelBox = await rectOf('[data-testid="crop-size-label"]')
    assert.ok(labelBox.y >= stage.y && labelBox.y + labelBox.height <= stage.y + stage.height,
      JSON.stringify({ labelBox, stage }))
    assert.ok(Math.abs(shown.x - (stage.x + box.left + expected.x * s)) < 1, JSON.stringify({ shown, expected }))
    assert.ok(Math.abs(shown.width - expected.w * s) < 1, JSON.stringify({ shown, expected }))
    // The darkening leaves the selection clear: its middle shows the photo, a point outside
    // the selection but inside the photo shows the shade above the photo.
    const hitsAt = [
      shown.x + shown.width / 2,
      shown.y + shown.height / 2,
      stage.x + box.left + 0.9 * W * s,
      stage.y + box.top + 0.9 * H * s,
    ]
    const hits = await script(
      `const at = (x, y) => document.elementFromPoint(x, y)?.getAttribute('class') ?? ''
       return [at(arguments[0], arguments[1]), at(arguments[2], arguments[3])]`,
      ...hitsAt,
    )
    assert.match(hits[0], /crop-rect/)
    assert.doesNotMatch(hits[1], /crop-rect/)
    // On screen: the selection clear, the photo around it under black at 55 percent.
    const inside = { u: (expected.x + expected.w / 2), v: expected.y + expected.h / 2 }
    await screenshotUntil(
      'detail-crop',
      (shot) => {
        const clear = showsPhoto(shot, centre(shown).x, centre(shown).y, inside.u, inside.v)
        const dark = showsPhoto(shot, hitsAt[2], hitsAt[3], 0.9 * W, 0.9 * H, 0.55)
        return clear !== true ? clear : dark
      },
      'the drawn selection clear and the photo around it darkened',
    )

    const apply = await buttonOf('[data-testid="crop-toolbar"]', '应用裁剪')
    assert.equal(apply.disabled, false)
    await click(apply)

    const name = `photo_${expected.w}x${expected.h}.jpg`
    const row = await eventually(async () => {
      const [r] = await rows()
      return r?.name === name && r.result !== '—' && r
    }, () => `the row named ${name} to finish; label was ${label}`)
    assert.equal(row.dims, `${expected.w}×${expected.h}`)
    const d = await eventually(async () => {
      const v = await dialog()
      return v?.compare && v
    }, 'the comparison of the cropped photo')
    assert.deepEqual({ name: d.name, size: d.size, crop: d.crop }, {
      name,
      size: `${expected.w}×${expected.h}`,
      crop: false,
    })

    // The new source and its compressed result decode to exactly that size.
    const decoded = await eventually(async () => {
      const imgs = await compareImages()
      return imgs.every((i) => i.complete) && imgs
    }, 'the cropped images to load')
    assert.deepEqual(decoded, [
      { complete: true, width: expected.w, height: expected.h },
      { complete: true, width: expected.w, height: expected.h },
    ])
    assert.match(d.status, new RegExp(`^${row.size.replace('.', '\\.')} → ${row.result.replace('.', '\\.')}`))
  })

  test('one field of the resize bar keeps the aspect ratio as the engine rounds it', async () => {
    const [before] = await rows()
    const [w0, h0] = before.dims.split('×').map(Number)
    const base = before.name.replace(/\.jpg$/, '')

    await click(await buttonOf('[role="dialog"]', '改分辨率'))
    await eventually(async () => (await dialog()).resize, 'the resize bar')
    const applyButton = await buttonOf('[data-testid="resize-bar"]', '应用')
    assert.deepEqual({ disabled: applyButton.disabled, title: applyButton.title }, {
      disabled: true,
      title: '请先填写目标宽或高',
    })
    // The width entry has the focus; typing goes there through the keyboard.
    await eventually(
      () => script('return document.activeElement?.dataset.testid === "resize-width"'),
      'the width entry to take the focus',
    )
    const width = 333
    const height = Math.ceil((width * h0) / w0)
    await xdotool('type', '--delay', 40, String(width))
    await eventually(
      async () => (await script('return document.querySelector(\'[data-testid="resize-height"]\').placeholder')) ===
        String(height),
      () => `the height entry to propose ${height}`,
    )
    await key('Return')

    const name = `${base}_${width}x${height}.jpg`
    const row = await eventually(async () => {
      const [r] = await rows()
      return r?.name === name && r.result !== '—' && r
    }, () => `the row named ${name} to finish`)
    assert.equal(row.dims, `${width}×${height}`)
    const d = await eventually(async () => {
      const v = await dialog()
      return v?.compare && v
    }, 'the comparison of the resized photo')
    assert.deepEqual({ size: d.size, resize: d.resize }, { size: `${width}×${height}`, resize: false })
    const [decoded] = await eventually(async () => {
      const imgs = await compareImages()
      return imgs.every((i) => i.complete) && imgs
    }, 'the resized images to load')
    assert.deepEqual(decoded, { complete: true, width, height })
  })

  test('Escape closes the resize bar first, then the dialog', async () => {
    await click(await buttonOf('[role="dialog"]', '改分辨率'))
    await eventually(async () => (await dialog()).resize, 'the resize bar')
    // Emptied after the last apply.
    assert.equal(await script('return document.querySelector(\'[data-testid="resize-width"]\').value'), '')

    await key('Escape')
    await eventually(async () => {
      const d = await dialog()
      return d && !d.resize && d.compare
    }, 'the resize bar to close, the dialog staying')
    await key('Escape')
    await eventually(async () => (await dialog()) === null, 'the dialog to close')
    assert.equal((await rows()).length, 1)
  })

  test('overwriting writes the cropped and resized result over the dropped photo', async () => {
    const [row] = await rows()
    const [width, height] = row.dims.split('×').map(Number)
    const overwrite = () => buttonOf('.footer', '覆盖原图').then((b) => b ?? buttonOf('.footer', '确认覆盖？'))
    await click(await overwrite())
    await eventually(async () => (await buttonOf('.footer', '确认覆盖？')) !== null, 'the button to arm')
    await click(await overwrite())

    const path = join(folder, NAME)
    const written = await eventually(() => {
      const bytes = readFileSync(path)
      const size = jpegSize(bytes)
      return size.width === width && size.height === height && bytes
    }, () => `${path} to become ${width}×${height}`)
    assert.equal(row.result, sizeText(written.length))
  })
})

// A small picture the engine refuses (its entropy data is damaged past the middle) but the page
// still draws: its detail dialog keeps the plain preview, which must fit it to the area as the
// compare view would, not show it at its own few pixels.
describe('the plain preview of a small image', () => {
  const SW = 60
  const SH = 40
  const TOP = [220, 40, 40] // the rows before the damage
  let program
  let folder

  const script = (body, ...args) => program.driver.executeScript(body, ...args)

  function damagedJpeg() {
    const pixels = Buffer.alloc(SW * SH * 3)
    for (let i = 0; i < SW * SH; i++) pixels.set(i < SW * 24 ? TOP : [40, 60, 200], 3 * i)
    writeFileSync(join(folder, 'small.ppm'), Buffer.concat([Buffer.from(`P6\n${SW} ${SH}\n255\n`), pixels]))
    const path = join(folder, 'small.jpg')
    execFileSync(CJPEG, ['-quality', '95', '-baseline', '-outfile', path, join(folder, 'small.ppm')])
    const bytes = readFileSync(path)
    // A restart marker where no restart interval is set, late in the scan: libjpeg warns and
    // fills the rest, which the page draws and the engine refuses.
    const scan = bytes.lastIndexOf(Buffer.from([0xff, 0xda]))
    let at = scan + Math.floor((bytes.length - 2 - scan) * 0.8)
    while (bytes[at - 1] === 0xff || bytes[at] === 0xff) at++
    bytes[at] = 0xff
    bytes[at + 1] = 0xd3
    writeFileSync(path, bytes)
    return path
  }

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'mqdz-plain-'))
    const path = damagedJpeg()
    program = await startProgram()
    await eventually(() => script('return !document.querySelector(".loading")'), 'the engines to load')
    await dropFiles(program, [path])
  })

  after(async () => {
    await program?.stop()
    if (folder) rmSync(folder, { recursive: true, force: true })
  })

  test('is fitted to the area, so the picture does not change size when a result comes', async () => {
    await eventually(
      () => script('return document.querySelector(".rows .row .badge")?.textContent.trim() === "失败"'),
      'the engine to refuse the damaged picture',
    )
    await script("document.querySelector('.rows .row').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))")
    const area = await eventually(
      () =>
        script(`const p = document.querySelector('[role="dialog"] .plain')
          const i = p?.querySelector('img')
          if (!i || !i.complete || i.naturalWidth === 0) return null
          const r = p.getBoundingClientRect()
          return { x: r.x, y: r.y, width: r.width, height: r.height }`),
      'the plain preview with the picture decoded',
    )
    const s = Math.min(area.width / SW, area.height / SH)
    assert.ok(s > 2, `the area is much larger than the picture (${JSON.stringify(area)})`)
    const box = { x: area.x + (area.width - SW * s) / 2, y: area.y + (area.height - SH * s) / 2 }
    const near = (got, want) => want.every((c, k) => Math.abs(c - got[k]) <= 40)
    // Corners of the undamaged top part, drawn at the fitted scale; beside the box, the background.
    const inside = [
      [box.x + 3, box.y + 3],
      [box.x + SW * s - 4, box.y + 3],
      [box.x + SW * s / 2, box.y + 20 * s],
    ]
    let last = ''
    await eventually(async () => {
      const shot = decodePng(await windowOnScreen(program.window))
      const wrong = inside.map(([x, y]) => [x, y, shot.pixel(Math.round(x), Math.round(y))]).find(([, , p]) => !near(p, TOP))
      last = wrong ? `${wrong[2]} at ${Math.round(wrong[0])},${Math.round(wrong[1])}` : ''
      return !wrong
    }, () => `the picture to fill its fitted box; ${last}`)
  })
})

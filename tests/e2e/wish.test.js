// The feature wish as the user sends it: opened from the top bar, typed into the real window,
// checked by the dialog and the host, and stored by mqdz-service on a loopback port in a
// database of the test's own.
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'
import { By, Key } from 'selenium-webdriver'

import { clickElement } from './support/pointer.js'
import { startProgram, xdotool } from './support/program.js'
import { startService } from './support/service.js'
import { eventually } from './support/wait.js'

const TEN = '增加批量重命名的功能'
const SUBMIT = 'POST /api/v1/wish/submit'

const dialogShown = (p) => p.driver.executeScript('return document.querySelector(".wish-layer") !== null')
const fields = (p) =>
  p.driver.executeScript(`
    const v = (s) => document.querySelector(s).value
    const tooShort = document.querySelector('.wish-layer .too-short')
    return { wish: v('#wish-feature'), phone: v('#wish-phone'), tooShort: tooShort && tooShort.textContent.trim() }`)
const toasts = (p) =>
  p.driver.executeScript(
    'return [...document.querySelectorAll(".toast-host .toast")].map((t) => [t.classList.contains("error") ? "error" : "success", t.textContent.trim()])',
  )

// Replaces a box's text with keystrokes, as a person would. The driver types no character
// outside the Basic Multilingual Plane, so those come from the X keyboard, which remaps a key
// for each and now and then loses one to a reader that has not yet seen the new map: such
// text is typed again until it arrives whole.
async function typeInto(p, css, text) {
  const box = await p.driver.findElement(By.css(css))
  const clear = () => box.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
  await clear()
  if ([...text].length === text.length) {
    if (text !== '') await box.sendKeys(text)
    return
  }
  for (let attempt = 0; attempt < 5 && (await box.getAttribute('value')) !== text; attempt++) {
    await clear()
    await xdotool('type', '--delay', '100', text)
  }
  assert.equal(await box.getAttribute('value'), text)
}

describe('the feature wish', () => {
  let dir
  let service
  let p

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'mqdz-e2e-wish-'))
    service = await startService(join(dir, 'service'))
    p = await startProgram({ env: { MQDZ_SERVER_URL: service.url, XDG_CONFIG_HOME: join(dir, 'config') } })
  })

  after(async () => {
    await p?.stop()
    await service?.stop()
    rmSync(dir, { recursive: true, force: true })
  })

  const submitsSoFar = () => service.requests().filter((r) => r.startsWith(SUBMIT)).length
  const waitForToast = (kind, text) => {
    let shown
    return eventually(
      async () => (shown = await toasts(p)).some(([k, t]) => k === kind && t === text),
      () => `the ${kind} toast "${text}" (shown: ${JSON.stringify(shown)})`,
    )
  }

  test("opens from the top bar's 心愿单", async () => {
    assert.equal(await dialogShown(p), false)
    await clickElement(p, '.topbar .wish')
    await eventually(() => dialogShown(p), 'the wish dialog')
    const title = await p.driver.executeScript('return document.querySelector(".wish-layer .title").textContent')
    assert.equal(title, '您的需求，我们优先开发')
  })

  test('a wish of nine characters shows the too-short line and sends nothing', async () => {
    await typeInto(p, '#wish-feature', '  希望支持批量重命名  ')
    await clickElement(p, '.wish-layer .submit')
    await eventually(async () => (await fields(p)).tooShort, 'the too-short line')
    assert.deepEqual(await fields(p), { wish: '  希望支持批量重命名  ', phone: '', tooShort: '请至少输入10个字描述你的需求' })
    assert.equal(submitsSoFar(), 0)
    assert.deepEqual(await service.wishes(), [])
  })

  test('the phone box keeps at most 11 characters', async () => {
    await typeInto(p, '#wish-phone', '1380013800099')
    assert.equal((await fields(p)).phone, '13800138000')
  })

  test('a wish of ten characters reaches the database trimmed, with the device id, and empties the form', async () => {
    await typeInto(p, '#wish-feature', `  ${TEN} `)
    await clickElement(p, '.wish-layer .submit')
    await waitForToast('success', '感谢你的反馈，功能心愿已提交！')
    await eventually(async () => !(await dialogShown(p)), 'the dialog to close')

    const state = JSON.parse(readFileSync(join(dir, 'config', 'mqdz', 'auth_state.json'), 'utf8'))
    assert.match(state.deviceId, /^device-[0-9a-f]{32}$/)
    const wishes = await service.wishes()
    assert.equal(wishes.length, 1)
    const { id, createdAt, ...stored } = wishes[0]
    assert.deepEqual(stored, { deviceId: state.deviceId, productCode: 'mqdz', feature: TEN, phone: '13800138000' })

    await clickElement(p, '.topbar .wish')
    await eventually(() => dialogShown(p), 'the wish dialog')
    assert.deepEqual(await fields(p), { wish: '', phone: '', tooShort: null })
  })

  // Each refusal keeps the dialog open with what was typed, and stores nothing.
  const refusals = [
    {
      what: "the service's reason for a phone it cannot use",
      wish: TEN,
      phone: '电话abc',
      toast: '提交失败：联系电话格式不正确',
      sent: true,
    },
    {
      // Ten UTF-16 code units pass the dialog; the host counts five characters.
      what: 'the host refusing five characters outside the Basic Multilingual Plane',
      wish: '😀😀😀😀😀',
      phone: '',
      toast: '提交失败：期望功能至少需要10个字',
      sent: false,
    },
  ]
  for (const c of refusals) {
    test(`a refusal shows as an error toast: ${c.what}`, async () => {
      const before = submitsSoFar()
      await typeInto(p, '#wish-feature', c.wish)
      await typeInto(p, '#wish-phone', c.phone)
      await clickElement(p, '.wish-layer .submit')
      await waitForToast('error', c.toast)
      assert.equal(await dialogShown(p), true)
      assert.deepEqual(await fields(p), { wish: c.wish, phone: c.phone, tooShort: null })
      assert.equal(submitsSoFar(), before + (c.sent ? 1 : 0))
      assert.equal((await service.wishes()).length, 1)
    })
  }

  test('without the service the toast tells of the network failure and the text stays', async () => {
    await service.stop()
    await typeInto(p, '#wish-feature', TEN)
    await typeInto(p, '#wish-phone', '')
    await clickElement(p, '.wish-layer .submit')
    let seen
    const shown = await eventually(
      async () => (seen = await toasts(p)).find(([k, t]) => k === 'error' && t.startsWith('提交失败：网络请求失败: ')),
      () => `a network failure toast (shown: ${JSON.stringify(seen)})`,
    )
    assert.ok(shown[1].length > '提交失败：网络请求失败: '.length, shown[1])
    assert.deepEqual(await fields(p), { wish: TEN, phone: '', tooShort: null })
  })
})

test('a device state that cannot be made shows as the failure of the submission, and nothing is sent', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'mqdz-e2e-wish-'))
  // The configuration folder is a file, so the program's folder cannot be made in it.
  const config = join(dir, 'config')
  writeFileSync(config, '')
  const service = await startService(join(dir, 'service'))
  let p
  try {
    p = await startProgram({ env: { MQDZ_SERVER_URL: service.url, XDG_CONFIG_HOME: config } })
    await clickElement(p, '.topbar .wish')
    await eventually(() => dialogShown(p), 'the wish dialog')
    await typeInto(p, '#wish-feature', TEN)
    await clickElement(p, '.wish-layer .submit')
    let seen
    const [, text] = await eventually(
      async () => (seen = await toasts(p)).find(([kind]) => kind === 'error'),
      () => `an error toast (shown: ${JSON.stringify(seen)})`,
    )
    assert.match(text, /^提交失败：读取设备状态失败: 创建配置目录失败: .+/)
    assert.equal(await dialogShown(p), true)
    assert.deepEqual(service.requests().filter((r) => r.startsWith(SUBMIT)), [])
    assert.deepEqual(await service.wishes(), [])
  } finally {
    await p?.stop()
    await service.stop()
    rmSync(dir, { recursive: true, force: true })
  }
})

// The update as the user meets it: the real program asks mqdz-service on a loopback port for
// an offer at start, shows it, downloads with progress, refuses a package that does not match
// its hash, and installs a good one. The program under update is never the build's own file:
// APPIMAGE names a stand-in in the test's folder, which is what the installer replaces.
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { once } from 'node:events'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, unlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { afterEach, beforeEach, describe, test } from 'node:test'

import { clickElement, moveTo } from './support/pointer.js'
import { PROGRAM, processGone, ROOT, SIGNED_PROGRAM, startProgram, windowGeometry, xdotool } from './support/program.js'
import { startService } from './support/service.js'
import { eventually } from './support/wait.js'

const NEWER = '26.10.150900'
// The key the program under test (SIGNED_PROGRAM) was built to trust.
const KEY = join(ROOT, 'tests/fixtures/update_signing/test_signing_key.pem')
const OLD_PROGRAM = 'the version that runs now\n'

// Everything the dialog shows, read from the page (element text through the driver comes back
// empty on WebKitGTK); null while it is not shown.
const dialog = (p) =>
  p.driver.executeScript(`
    const layer = document.querySelector('.update-layer')
    if (!layer) return null
    const q = (s) => layer.querySelector(s)
    const text = (s) => (q(s) ? q(s).textContent.trim() : null)
    const button = (s) => (q(s) ? { text: text(s), disabled: q(s).disabled } : null)
    return {
      title: text('.title'),
      version: text('.version'),
      message: text('.message'),
      notes: q('.notes').innerText,
      notesElements: q('.notes').children.length,
      progress: text('.progress-text'),
      fill: q('.fill').style.width,
      close: button('.close'),
      later: button('.later'),
      start: button('.start'),
    }`)

// Every text the progress line shows from now on, in order, as the page draws it.
const recordProgressLine = (p) =>
  p.driver.executeScript(`
    window.__progressLines = []
    const line = () => document.querySelector('.update-layer .progress-text')
    new MutationObserver(() => {
      const shown = line() && line().textContent.trim()
      const seen = window.__progressLines
      if (shown && seen[seen.length - 1] !== shown) seen.push(shown)
    }).observe(document.body, { subtree: true, childList: true, characterData: true })`)
const progressLines = (p) => p.driver.executeScript('return window.__progressLines')

const progressShows = (p, expected) => {
  let seen
  return eventually(
    async () => (seen = await dialog(p))?.progress === expected,
    () => `the progress line "${expected}" (shown: ${JSON.stringify(seen)})`,
  )
}

// A click with the real pointer on the dimmed layer, left of the panel.
async function clickLayer(p) {
  await p.driver.executeScript(`
    window.__layerClicks = 0
    const layer = document.querySelector('.update-layer')
    if (window.__countedLayer !== layer) {
      window.__countedLayer = layer
      layer.addEventListener('click', (e) => {
        if (e.target === e.currentTarget) window.__layerClicks++
      })
    }`)
  const g = await windowGeometry(p.window)
  await moveTo(g.x + 30, g.y + 325)
  await xdotool('click', 1)
  await eventually(() => p.driver.executeScript('return window.__layerClicks === 1'), 'the click to reach the layer')
}

// Escape with the real keyboard, once the page has the focus.
async function pressEscape(p) {
  await p.driver.executeScript(`
    window.__escapes = 0
    if (!window.__escapesCounted) {
      window.__escapesCounted = true
      window.addEventListener('keydown', (e) => { if (e.key === 'Escape') window.__escapes++ }, true)
    }`)
  await clickElement(p, '.update-layer .version')
  await xdotool('key', 'Escape')
  await eventually(() => p.driver.executeScript('return window.__escapes === 1'), 'Escape to reach the page')
}

const updateFolders = (dir) => readdirSync(dir).filter((name) => name.startsWith('mqdz_update_'))

describe('updates offered by the service', () => {
  let dir
  let service
  let p
  let env

  beforeEach(async () => {
    dir = mkdtempSync(join(tmpdir(), 'mqdz-e2e-update-'))
    for (const sub of ['config', 'tmp', 'app', 'packages']) mkdirSync(join(dir, sub))
    writeFileSync(join(dir, 'app', 'mqdz.AppImage'), OLD_PROGRAM, { mode: 0o755 })
    service = await startService(join(dir, 'service'))
    env = {
      MQDZ_SERVER_URL: service.url,
      XDG_CONFIG_HOME: join(dir, 'config'),
      TMPDIR: join(dir, 'tmp'),
      APPIMAGE: join(dir, 'app', 'mqdz.AppImage'),
      // As the AppImage runtime has it: the running program lies inside APPDIR.
      APPDIR: dirname(PROGRAM),
    }
  })

  afterEach(async () => {
    await p?.stop()
    p = undefined
    await service?.stop()
    rmSync(dir, { recursive: true, force: true })
  })

  const packageFile = (name, content) => {
    const path = join(dir, 'packages', name)
    writeFileSync(path, content)
    return path
  }

  // Waits for the start-up check to reach the service, then asks the host the same question, so
  // the page has had its reply too.
  const askedAtStart = async (program) => {
    await eventually(
      () => service.requests().includes('POST /api/v1/client/update/check 200'),
      'the start-up check to reach the service',
    )
    return program.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1]
      window.webkit.messageHandlers.mqdz.postMessage(JSON.stringify({ method: 'CheckAppUpdate', args: [] }))
        .then((reply) => done(JSON.parse(reply)), (e) => done({ thrown: String(e) }))`)
  }

  test('a release older than the program offers nothing', async () => {
    await service.publish(packageFile('mqdz-26.01.010000.AppImage', 'old'), { version: '26.01.010000' })
    p = await startProgram({ env })
    const answer = await askedAtStart(p)
    assert.equal(answer.ok, true, JSON.stringify(answer))
    assert.equal(answer.result.hasUpdate, false)
    assert.equal(await dialog(p), null)
  })

  test('a program built without a key asks, but takes no offer, even a signed one', async () => {
    await service.publish(packageFile(`mqdz-${NEWER}.AppImage`, 'new'), { version: NEWER, key: KEY })
    p = await startProgram({ env })
    const answer = await askedAtStart(p)
    assert.equal(answer.ok, true, JSON.stringify(answer))
    assert.equal(answer.result.hasUpdate, false)
    assert.equal(answer.result.downloadUrl, '')
    assert.equal(await dialog(p), null)
    // The device id is made by the check all the same.
    assert.match(readFileSync(join(dir, 'config', 'mqdz', 'auth_state.json'), 'utf8'), /"deviceId": "device-[0-9a-f]{32}"/)
  })

  test('an optional offer shows the release and its notes as plain text, refuses a package address that is not encrypted, and goes away on a click outside', async () => {
    const changelog = '修复了若干问题\n<b>新增</b> 批量导出'
    // Plain HTTP to another machine (a documentation address, never reached).
    const url = `http://192.0.2.1/mqdz-${NEWER}.AppImage`
    await service.publish(packageFile(`mqdz-${NEWER}.AppImage`, 'new'), { version: NEWER, changelog, url, key: KEY })
    p = await startProgram({ env, binary: SIGNED_PROGRAM })
    const shown = await eventually(() => dialog(p), 'the update offer')
    assert.deepEqual(shown, {
      title: '发现新版本',
      version: `最新版本：v${NEWER}`,
      message: '发现新版本，建议立即更新',
      notes: changelog,
      notesElements: 0,
      progress: '0% ·',
      fill: '0%',
      close: { text: '×', disabled: false },
      later: { text: '稍后再说', disabled: false },
      start: { text: '立即更新', disabled: false },
    })
    await clickElement(p, '.update-layer .start')
    await progressShows(p, '5% · 下载失败: 下载地址不合法: 仅本机地址可使用 HTTP，其他地址必须使用 HTTPS')
    assert.deepEqual((await dialog(p)).start, { text: '立即更新', disabled: false })
    assert.deepEqual(updateFolders(env.TMPDIR), [])

    await clickLayer(p)
    await eventually(async () => (await dialog(p)) === null, 'the dialog to close')
  })

  test('a forced offer cannot be put away; a package that does not match its hash, or is gone, fails with its text and may be tried again', async () => {
    const published = await service.publish(packageFile(`mqdz-${NEWER}.AppImage`, 'new version'), {
      version: NEWER,
      force: true,
      message: '本次更新修复了安全问题',
      key: KEY,
    })
    p = await startProgram({ env, binary: SIGNED_PROGRAM })
    const shown = await eventually(() => dialog(p), 'the update offer')
    assert.equal(shown.title, '发现新版本（必须更新）')
    assert.equal(shown.message, '本次更新修复了安全问题')
    assert.equal(shown.notes, '暂无更新说明')
    assert.equal(shown.close, null)
    assert.equal(shown.later, null)
    assert.deepEqual(shown.start, { text: '立即更新', disabled: false })

    await clickLayer(p)
    assert.deepEqual(await dialog(p), shown, 'a click outside leaves a forced offer')
    await pressEscape(p)
    assert.deepEqual(await dialog(p), shown, 'Escape leaves a forced offer')

    // The file the service hands out no longer has the published hash.
    writeFileSync(join(service.files, published.packageFile), 'something else')
    await clickElement(p, '.update-layer .start')
    await progressShows(p, '92% · 文件校验失败: SHA256 不匹配')
    let now = await dialog(p)
    assert.deepEqual(now.start, { text: '立即更新', disabled: false })
    assert.equal(now.fill, '92%')
    assert.equal(now.title, '发现新版本（必须更新）')
    assert.equal(readFileSync(env.APPIMAGE, 'utf8'), OLD_PROGRAM)
    assert.deepEqual(updateFolders(env.TMPDIR), [])

    // Gone altogether: the next run starts over and fails at the download.
    unlinkSync(join(service.files, published.packageFile))
    await recordProgressLine(p)
    await clickElement(p, '.update-layer .start')
    await progressShows(p, '5% · 下载失败: 服务返回状态码 404')
    assert.deepEqual(await progressLines(p), ['3% · 正在准备更新', '5% · 正在下载更新包', '5% · 下载失败: 服务返回状态码 404'])
    now = await dialog(p)
    assert.deepEqual(now.start, { text: '立即更新', disabled: false })
    await clickLayer(p)
    assert.notEqual(await dialog(p), null)
    assert.equal(readFileSync(env.APPIMAGE, 'utf8'), OLD_PROGRAM)
    assert.deepEqual(updateFolders(env.TMPDIR), [])
  })

  test('the download shows its progress, a dialog hidden during the run comes back, and a good package is installed and started', async () => {
    // A shell script standing in for the new version: it notes where it was started.
    const script = '#!/bin/sh\npwd > started-by-update.txt\nexit 0\n'
    const size = 1024 * 1024
    const content = Buffer.alloc(size, 'x')
    content.write(`${script}# `)
    content[size - 1] = 0x0a
    const name = `mqdz-${NEWER}.AppImage`
    const local = packageFile(name, content)

    // The package comes from a server of the test's own that stops halfway until told to go on.
    let goOn
    const halfway = new Promise((resolve) => (goOn = resolve))
    const packages = createServer(async (request, response) => {
      response.writeHead(200, { 'Content-Length': size, 'Content-Type': 'application/octet-stream' })
      response.write(content.subarray(0, size / 2))
      await halfway
      response.end(content.subarray(size / 2))
    })
    packages.listen(0, '127.0.0.1')
    await once(packages, 'listening')
    try {
      const url = `http://127.0.0.1:${packages.address().port}/downloads/${name}?from=e2e`
      await service.publish(local, { version: NEWER, url, key: KEY })
      // Removed at start only by a program that takes its own path from APPIMAGE: until then
      // nothing is installed, so the build's own file is never at stake.
      const leftOver = `${env.APPIMAGE}.bak`
      writeFileSync(leftOver, 'a backup left by an earlier update')
      p = await startProgram({ env, binary: SIGNED_PROGRAM })
      await eventually(() => !existsSync(leftOver), 'the backup beside the stand-in to be removed at start')
      await eventually(() => dialog(p), 'the update offer')
      await clickElement(p, '.update-layer .start')

      // Half of 1 MiB: 5 + 524288 * 85 / 1048576 percent.
      await progressShows(p, '47% · 正在下载 512 KB / 1.0 MB')
      const during = await dialog(p)
      assert.equal(during.fill, '47%')
      assert.deepEqual(during.start, { text: '更新中...', disabled: true })
      assert.deepEqual(during.later, { text: '稍后再说', disabled: true })
      assert.deepEqual(during.close, { text: '×', disabled: false })

      await clickElement(p, '.update-layer .close')
      await eventually(async () => (await dialog(p)) === null, 'the dialog to hide')
      goOn()
      // The next progress event brings it back; 0.8 s after 100% the program ends.
      let last
      const until = Date.now() + 20000
      while (Date.now() < until) {
        last = await dialog(p).catch(() => last)
        if (last?.progress === '100% · 更新完成，应用即将重启') break
      }
      assert.equal(last?.progress, '100% · 更新完成，应用即将重启')
      assert.deepEqual(last.start, { text: '更新中...', disabled: true })
      assert.equal(last.fill, '100%')
      await eventually(() => processGone(p.pid), 'the updated program to end')

      const app = join(dir, 'app')
      assert.ok(readFileSync(env.APPIMAGE).equals(content), 'the new version is in place')
      assert.equal(readFileSync(`${env.APPIMAGE}.bak`, 'utf8'), OLD_PROGRAM)
      const started = await eventually(
        () => readFileSync(join(app, 'started-by-update.txt'), 'utf8'),
        'the new version to start',
      )
      assert.equal(started.trim(), app)
      assert.deepEqual(updateFolders(env.TMPDIR), [])
    } finally {
      goOn()
      packages.closeAllConnections()
      packages.close()
    }
  })

  test('a program built with a signing key refuses an unsigned package and installs one signed by that key', async () => {
    const key = KEY
    const script = '#!/bin/sh\npwd > started-by-update.txt\nexit 0\n'
    await service.publish(packageFile(`mqdz-${NEWER}.AppImage`, script), { version: NEWER })
    p = await startProgram({ env, binary: SIGNED_PROGRAM })
    await eventually(() => dialog(p), 'the update offer')
    await clickElement(p, '.update-layer .start')
    await progressShows(p, '92% · 签名校验失败: 缺少签名')
    assert.equal(readFileSync(env.APPIMAGE, 'utf8'), OLD_PROGRAM)
    assert.deepEqual(updateFolders(env.TMPDIR), [])
    await p.stop()

    const signedVersion = '26.11.010900'
    const published = await service.publish(packageFile(`mqdz-${signedVersion}.AppImage`, script), {
      version: signedVersion,
      key,
    })
    assert.match(published.signature, /^[A-Za-z0-9+/]{86}==$/)
    p = await startProgram({ env, binary: SIGNED_PROGRAM })
    assert.equal((await eventually(() => dialog(p), 'the signed offer')).version, `最新版本：v${signedVersion}`)
    await clickElement(p, '.update-layer .start')
    await eventually(() => processGone(p.pid), 'the updated program to end')
    assert.equal(readFileSync(env.APPIMAGE, 'utf8'), script)
    const app = join(dir, 'app')
    await eventually(() => readFileSync(join(app, 'started-by-update.txt'), 'utf8'), 'the new version to start')
    assert.deepEqual(updateFolders(env.TMPDIR), [])
  })
})

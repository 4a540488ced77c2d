// The page as the web view serves it: files from memory through app://, the content rule,
// navigation kept at home, the bridge's own answers, and no browser keys or zoom.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'

import { moveTo } from './support/pointer.js'
import { startProgram, windowGeometry, xdotool } from './support/program.js'
import { eventually } from './support/wait.js'

// The page is loaded in the language the program speaks, Chinese under the tests' locale.
const INDEX = 'app://mqdz/index.html?lang=zh'

const hostCall = (driver, method, args = []) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]
     window.webkit.messageHandlers.mqdz.postMessage(JSON.stringify({ method: arguments[0], args: arguments[1] }))
       .then((reply) => done(JSON.parse(reply)), (e) => done({ thrown: String(e) }))`,
    method,
    args,
  )

describe('the page', () => {
  let p
  before(async () => {
    p = await startProgram()
  })
  after(() => p?.stop())

  test('is served from memory with its types, and unknown files answer 404', async () => {
    const answers = await p.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1]
      const own = [...document.querySelectorAll('script[src], link[href], img[src^="app:"]')].map((e) => e.src || e.href)
      const files = [location.href, ...own, 'app://mqdz/missing.js']
      Promise.all(files.map((f) => fetch(f).then((r) => [f, r.status, r.headers.get('content-type')])))
        .then(done, (e) => done(String(e)))`)
    const byKind = (pattern) => answers.filter(([f]) => pattern.test(f)).map(([, s, t]) => [s, t])
    assert.deepEqual(byKind(/index\.html(\?lang=zh)?$/), [[200, 'text/html; charset=utf-8']])
    assert.deepEqual(byKind(/assets\/.*\.js$/), [[200, 'text/javascript; charset=utf-8']])
    assert.deepEqual(byKind(/assets\/.*\.css$/), [[200, 'text/css; charset=utf-8']])
    assert.deepEqual(byKind(/assets\/.*\.png$/)[0], [200, 'image/png'])
    assert.deepEqual(byKind(/assets\/.*\.svg$/)[0], [200, 'image/svg+xml'])
    assert.deepEqual(byKind(/missing\.js$/), [[404, 'text/plain; charset=utf-8']])
  })

  test('runs no script it did not bring with it', async () => {
    const ran = await p.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1]
      const refused = []
      document.addEventListener('securitypolicyviolation', (e) => refused.push(e.violatedDirective))
      const s = document.createElement('script')
      s.textContent = 'window.__injected = true'
      document.head.appendChild(s)
      const img = new Image()
      img.onerror = img.onload = () => done({ injected: window.__injected === true, refused })
      img.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACw='`)
    assert.deepEqual(ran, { injected: false, refused: ['script-src-elem'] })
  })

  test('stays home: links and scripts cannot take the view to another address', async () => {
    for (const target of ['https://example.com/', 'file:///etc/hostname', 'about:blank']) {
      await p.driver.executeScript(`
        window.__stayed = true
        const a = document.createElement('a')
        a.href = arguments[0]
        document.body.appendChild(a)
        a.click()
        a.remove()
        location.href = arguments[0]`, target)
      // A refused navigation leaves this very document running: its marker survives.
      await eventually(() => p.driver.executeScript('return document.readyState === "complete"'), 'the page')
      assert.equal(await p.driver.executeScript('return window.__stayed === true'), true, target)
      assert.equal(await p.driver.getCurrentUrl(), INDEX)
    }
  })

  test("the bridge answers with its own texts for what it cannot call", async () => {
    assert.deepEqual(await hostCall(p.driver, 'NoSuchMethod'), { ok: false, error: '未知的方法: NoSuchMethod' })
    assert.deepEqual(await hostCall(p.driver, 'ProcessImage', [{ name: 'a.png', content: '%%%%' }, {}, {}]), {
      ok: false,
      error: '参数无效: 第 1 个参数的 content 不是有效的 base64',
    })
    assert.deepEqual(await hostCall(p.driver, 'GetAppVersion', [1]), {
      ok: false,
      error: '参数无效: 应有 0 个参数，收到 1 个',
    })
  })

  test('browser keys and ctrl+wheel neither reload nor zoom the page', async () => {
    await p.driver.executeScript(`
      window.__keys = []
      window.__width = innerWidth
      addEventListener('keydown', (e) => window.__keys.push(e.key), true)
      addEventListener('wheel', (e) => window.__keys.push(e.ctrlKey ? 'ctrl+wheel' : 'wheel'), true)`)
    const g = await windowGeometry(p.window)
    await moveTo(g.x + 450, g.y + 300)
    await xdotool('windowactivate', '--sync', p.window)
    const seen = (key) => p.driver.executeScript('return window.__keys.includes(arguments[0])', key)
    for (const [keys, key] of [
      ['F5', 'F5'],
      ['ctrl+r', 'r'],
      ['ctrl+plus', '+'],
      ['ctrl+equal', '='],
      ['ctrl+minus', '-'],
      ['ctrl+f', 'f'],
      ['ctrl+p', 'p'],
    ]) {
      await xdotool('key', '--clearmodifiers', keys)
      await eventually(() => seen(key), `the page to see ${keys}`)
    }
    await xdotool('keydown', 'ctrl')
    await xdotool('click', '4')
    await xdotool('keyup', 'ctrl')
    await eventually(() => seen('ctrl+wheel'), 'the page to see ctrl+wheel')
    // A reload would have dropped the markers; a zoom would change the page's width.
    assert.equal(await p.driver.executeScript('return innerWidth === window.__width'), true)
    assert.equal(await p.driver.getCurrentUrl(), INDEX)
  })
})

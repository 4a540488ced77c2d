// The top bar's vendor link opens the vendor's address in the user's default browser, here a
// stand-in registered as the desktop's handler for http and https.
import assert from 'node:assert/strict'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { By } from 'selenium-webdriver'

import { ROOT, startProgram } from './support/program.js'
import { eventually } from './support/wait.js'

let home
let opened

before(() => {
  home = mkdtempSync(join(tmpdir(), 'mqdz-browser-'))
  opened = join(home, 'opened.txt')
  const browser = join(home, 'browser.sh')
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`)
  chmodSync(browser, 0o755)
  mkdirSync(join(home, 'data/applications'), { recursive: true })
  writeFileSync(
    join(home, 'data/applications/stand-in-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=${browser} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  )
  mkdirSync(join(home, 'config'), { recursive: true })
  writeFileSync(
    join(home, 'config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n' +
      'x-scheme-handler/https=stand-in-browser.desktop\n',
  )
})

after(() => rmSync(home, { recursive: true, force: true }))

function vendorUrl() {
  const env = readFileSync(join(ROOT, 'frontend/.env'), 'utf8')
  return env.match(/^VITE_VENDOR_URL=(.*)$/m)[1].trim()
}

test('"更多服务 >" hands the vendor address to the default browser and nothing else', async () => {
  const p = await startProgram({
    env: { XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config') },
  })
  try {
    await p.driver.findElement(By.css('.topbar button.more')).click()
    // The stand-in creates the file before it writes the line: wait for the whole line.
    const lines = await eventually(() => {
      const text = existsSync(opened) && readFileSync(opened, 'utf8')
      return text && text.endsWith('\n') && text.trim().split('\n')
    }, 'the browser to be started')
    assert.deepEqual(lines, [vendorUrl()])
    assert.equal(await p.driver.getCurrentUrl(), 'app://mqdz/index.html?lang=zh')
  } finally {
    await p.stop()
  }
})

// Toasts in the real window: a start whose engines cannot be found shows the failure as a
// toast, which leaves by itself; a normal start shows none and has its engines ready.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { By } from 'selenium-webdriver'

import { startProgram } from './support/program.js'
import { eventually } from './support/wait.js'

const hostCall = (driver, method, args = []) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]
     window.webkit.messageHandlers.mqdz.postMessage(JSON.stringify({ method: arguments[0], args: arguments[1] }))
       .then((reply) => done(JSON.parse(reply)), (e) => done({ thrown: String(e) }))`,
    method,
    args,
  )

test('an engine that cannot start shows an error toast that then leaves', async () => {
  const p = await startProgram({ env: { MQDZ_ENGINE: '/nonexistent/mqdz-engine' } })
  try {
    const text = await eventually(async () => {
      const [toast] = await p.driver.findElements(By.css('.toast-host .toast.error'))
      // WebKitWebDriver's element text comes back empty here, so the text is read directly.
      return toast && (await toast.isDisplayed()) &&
        (await p.driver.executeScript('return arguments[0].textContent', toast))
    }, 'the error toast to show')
    assert.match(text, /^处理引擎加载失败：.*mqdz-engine/)
    await eventually(
      async () => (await p.driver.findElements(By.css('.toast-host .toast'))).length === 0,
      'the toast to leave',
    )
  } finally {
    await p.stop()
  }
})

test('with its engines the program starts without a toast and the engines are ready', async () => {
  const p = await startProgram()
  try {
    await eventually(async () => {
      const reply = await hostCall(p.driver, 'EnginesReady')
      return reply.ok === true && reply.result === true
    }, 'the engines to be ready')
    assert.equal((await p.driver.findElements(By.css('.toast-host .toast'))).length, 0)
  } finally {
    await p.stop()
  }
})

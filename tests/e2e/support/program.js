// Starts the real program, through WebKitWebDriver or on its own, and finds its X window.
import { execFile, spawn } from 'node:child_process'
import { once } from 'node:events'
import { createServer } from 'node:net'
import { promisify } from 'node:util'
import { Builder } from 'selenium-webdriver'

import { PATIENCE_MS, eventually } from './wait.js'

const run = promisify(execFile)

export const PROGRAM = process.env.MQDZ_E2E_PROGRAM
export const DRAG_SOURCE = process.env.MQDZ_E2E_DRAG_SOURCE
// The same program built to trust only updates signed by the test key
// (tests/fixtures/update_signing/test_signing_key.pem).
export const SIGNED_PROGRAM = process.env.MQDZ_E2E_SIGNED_PROGRAM
export const ROOT = process.env.MQDZ_E2E_ROOT
export const VERSION = '26.09.081007'

export async function xdotool(...args) {
  const { stdout } = await run('xdotool', args.map(String))
  return stdout.trim()
}

export async function windowGeometry(id) {
  const out = await xdotool('getwindowgeometry', '--shell', id)
  const v = Object.fromEntries(out.split('\n').map((line) => line.split('=')))
  return { x: +v.X, y: +v.Y, width: +v.WIDTH, height: +v.HEIGHT }
}

/**
 * What the X screen shows of the window, as an 8-bit RGB PNG whose pixels are the page's: what a
 * user sees, not WebKit's own snapshot. The window is found anew, since a drop moves it.
 */
export async function windowOnScreen(id) {
  const g = await windowGeometry(id)
  const { stdout } = await run(
    'import',
    ['-window', 'root', '-crop', `${g.width}x${g.height}+${g.x}+${g.y}`, '+repage', '-depth', '8', '-type', 'TrueColor', 'png:-'],
    { encoding: 'buffer', maxBuffer: 64 << 20 },
  )
  return stdout
}

export async function windowState(id) {
  const { stdout } = await run('xprop', ['-id', String(id), 'WM_STATE', '_NET_WM_STATE'])
  return stdout
}

export function processGone(pid) {
  try {
    process.kill(pid, 0)
    return false
  } catch {
    return true
  }
}

async function freePort() {
  const server = createServer()
  server.listen(0, '127.0.0.1')
  await once(server, 'listening')
  const { port } = server.address()
  server.close()
  await once(server, 'close')
  return port
}

async function visibleWindowOf(pid) {
  return eventually(async () => {
    const out = await xdotool('search', '--onlyvisible', '--pid', pid).catch(() => '')
    return out.split('\n').filter(Boolean)[0]
  }, `a visible window of process ${pid}`)
}

// The program under WebKitWebDriver, which passes its own environment and working directory
// on to it. `binary` runs another copy of the program than the build's own.
export async function startProgram({ env = {}, cwd, args = [], binary = PROGRAM } = {}) {
  const port = await freePort()
  // No stream is shared with the test runner, which would otherwise wait for a program left
  // behind by a test that hung.
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: 'ignore',
    env: { ...process.env, ...env },
    cwd,
  })
  const url = `http://127.0.0.1:${port}`
  await eventually(async () => (await fetch(`${url}/status`)).ok, 'WebKitWebDriver to listen')
  // WebKitWebDriver accepts a browserName only when it is the program's application name.
  const driver = await new Builder()
    .usingServer(url)
    .withCapabilities({
      browserName: 'mqdz',
      'webkitgtk:browserOptions': { binary, args },
    })
    .build()
  const pid = Number(
    await eventually(
      async () => (await run('pgrep', ['-n', '-P', String(driverProcess.pid)])).stdout.trim(),
      'the program to start',
    ),
  )
  const window = await visibleWindowOf(pid)
  return {
    driver,
    pid,
    window,
    async stop() {
      await driver.quit().catch(() => {})
      driverProcess.kill()
      await eventually(() => processGone(pid), 'the program to end').catch(() => {})
    },
  }
}

// The program started directly, without automation, as a person would start it.
export async function spawnProgram({ env = {} } = {}) {
  const child = spawn(PROGRAM, [], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, MQDZ_AUTOMATION: '', ...env },
  })
  let stderr = ''
  child.stderr.on('data', (d) => (stderr += d))
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })))
  // Against a hang only.
  const guarded = Promise.race([
    exited,
    new Promise((_, reject) => {
      setTimeout(() => reject(new Error('the program did not end')), PATIENCE_MS).unref()
    }),
  ])
  const window = await visibleWindowOf(child.pid)
  return {
    child,
    window,
    exited: guarded,
    stderr: () => stderr,
    // For the end of a test, whatever happened in it.
    kill: () => child.exitCode === null && child.signalCode === null && child.kill('SIGKILL'),
  }
}

// Resolves once the window no longer says that its engines are loading.
export const enginesLoaded = (program) =>
  eventually(
    () => program.driver.executeScript("return !document.body.textContent.includes('正在加载处理引擎')"),
    'the engines to load',
  )

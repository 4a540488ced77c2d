// The program started as a person starts it: shown with its page, ended by closing the
// window, and ended with status -1 after telling the user when its page process dies.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { afterEach, test } from 'node:test'
import { promisify } from 'node:util'

import { PROGRAM, VERSION, spawnProgram, windowState, xdotool } from './support/program.js'
import { eventually } from './support/wait.js'

const run = promisify(execFile)

let p
afterEach(() => p?.kill())

async function childNamed(pid, name) {
  const { stdout } = await run('pgrep', ['-P', String(pid), '-x', name])
  return Number(stdout.trim().split('\n')[0])
}

// Keys typed by a person go to the active window; events sent to a window directly are
// ignored by GTK.
async function typeInto(window, keys) {
  await xdotool('windowactivate', window)
  await eventually(async () => (await xdotool('getactivewindow')) === window, 'the window to be active')
  await xdotool('key', '--clearmodifiers', keys)
}

test('Alt+F4 closes the window and ends the program normally', async () => {
  p = await spawnProgram()
  assert.equal(await xdotool('getwindowname', p.window), `沐禾图片压缩 ${VERSION}`)
  assert.match(await windowState(p.window), /window state: Normal/)
  // openbox's own binding: the window is asked to close, as by a title bar's close button.
  await typeInto(p.window, 'alt+F4')
  assert.deepEqual(await p.exited, { code: 0, signal: null })
  // The shipped configuration writes error lines only: the shutdown line stays unseen.
  assert.equal(p.stderr(), '')
})

test('MQDZ_LOG=info shows the information lines, the shutdown line among them', async () => {
  p = await spawnProgram({ env: { MQDZ_LOG: 'info' } })
  await typeInto(p.window, 'alt+F4')
  assert.deepEqual(await p.exited, { code: 0, signal: null })
  assert.match(p.stderr(), /\[info\] 应用退出/)
})

test('a crashed page process is reported in a message box, then the program exits with -1', async () => {
  p = await spawnProgram()
  // Command names are cut at 15 characters.
  const webProcess = await eventually(() => childNamed(p.child.pid, 'WebKitWebProces'), 'the page process')
  process.kill(webProcess, 'SIGKILL')
  const dialog = await eventually(async () => {
    const ids = (await xdotool('search', '--onlyvisible', '--pid', p.child.pid).catch(() => ''))
      .split('\n')
      .filter(Boolean)
    for (const id of ids) if ((await xdotool('getwindowname', id)) === '沐禾图片压缩') return id
    return undefined
  }, 'the message box')
  assert.equal(p.child.exitCode, null, 'the program waits for the message to be read')
  await typeInto(dialog, 'Return')
  assert.deepEqual(await p.exited, { code: 255, signal: null })
  assert.match(p.stderr(), /页面进程异常结束/)
})

test('without a display the start fails with a line on stderr and status 0', async () => {
  const env = { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '', MQDZ_AUTOMATION: '' }
  const { stdout, stderr } = await run(PROGRAM, [], { env, timeout: 20000 })
  assert.equal(stdout, '')
  assert.match(stderr, /应用启动失败: 无法连接到显示\n$/)
})

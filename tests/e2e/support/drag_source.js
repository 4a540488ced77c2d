// The drag-source helper window (tests/shell/drag_source.cpp), which reports its progress on
// stdout: ready, begin, accepted, finished or failed.
import { spawn } from 'node:child_process'
import { createInterface } from 'node:readline'

import { DRAG_SOURCE, windowGeometry, xdotool } from './program.js'
import { eventually } from './wait.js'

export async function startDragSource(paths) {
  const child = spawn(DRAG_SOURCE, paths, { stdio: ['ignore', 'pipe', 'ignore'] })
  const said = []
  createInterface({ input: child.stdout }).on('line', (line) => said.push(line))
  await eventually(() => said.includes('ready'), 'the drag source to show')
  const window = await eventually(
    async () => (await xdotool('search', '--onlyvisible', '--pid', child.pid).catch(() => '')).split('\n')[0],
    'the drag source window',
  )
  return {
    geometry: () => windowGeometry(window),
    said: (what) => said.includes(what),
    stop: () => child.kill(),
  }
}

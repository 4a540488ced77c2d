// Files handed to the program at its start, as a file manager's "open with" does, enter the
// batch like a drop and are compressed.
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { By } from 'selenium-webdriver'

import { ROOT, startProgram } from './support/program.js'
import { eventually } from './support/wait.js'

let program
let folder

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'mqdz-launch-'))
  mkdirSync(join(folder, 'icons'))
  const fixtures = join(ROOT, 'tests/fixtures/pipeline')
  copyFileSync(join(fixtures, 'photo_120x80.jpg'), join(folder, 'photo.jpg'))
  copyFileSync(join(fixtures, 'icon_200x100.svg'), join(folder, 'icons', 'icon.svg'))
})

after(async () => {
  await program?.stop()
  rmSync(folder, { recursive: true, force: true })
})

async function rows(driver) {
  return driver.executeScript(() =>
    [...document.querySelectorAll('.row')].map((row) => ({
      name: row.querySelector('.name')?.textContent.trim(),
      result: row.querySelector('.size.result')?.textContent.trim(),
    })),
  )
}

test('a file and a folder given on the command line are loaded once and compressed', async () => {
  // A relative path too: the launcher's working directory resolves it.
  program = await startProgram({ cwd: folder, args: ['photo.jpg', `file://${join(folder, 'icons')}`] })
  const { driver } = program
  const done = await eventually(async () => {
    const shown = await rows(driver)
    return shown.length === 2 && shown.every((r) => r.result && r.result !== '—') && shown
  }, 'both launch files to be compressed')
  assert.deepEqual(
    done.map((r) => r.name),
    ['photo.jpg', 'icon.svg'],
  )

  // A reload of the page must not load them a second time.
  await driver.navigate().refresh()
  await eventually(async () => (await driver.findElements(By.css('.empty'))).length === 1, 'the empty list after reload')
  await new Promise((r) => setTimeout(r, 1500))
  assert.equal((await rows(driver)).length, 0)
})

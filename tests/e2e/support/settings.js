// settings.json as the window reads it: its defaults, and a home whose configuration folder holds it.
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

export const DEFAULT_SETTINGS = Object.freeze({
  jpegQuality: 70,
  pngQuality: 100,
  gifColors: 256,
  maxEdge: 0,
  keepMetadata: false,
  keepFolders: false,
  exportFolder: '',
  trashOriginals: false,
  minSaving: 0,
  outputFormat: 'keep',
  webpQuality: 75,
  avifQuality: 60,
  language: 'auto',
})

// The configuration and data (trash) folders below `home`, settings.json holding `settingsText`
// when given; answers the environment that makes the program find them.
export function settingsHome(home, settingsText) {
  const config = join(home, 'config')
  mkdirSync(join(config, 'mqdz'), { recursive: true })
  mkdirSync(join(home, 'data'), { recursive: true })
  const settingsFile = join(config, 'mqdz', 'settings.json')
  if (settingsText !== undefined) writeFileSync(settingsFile, settingsText)
  return { env: { HOME: home, XDG_CONFIG_HOME: config, XDG_DATA_HOME: join(home, 'data') }, settingsFile }
}

// The three ways in: the host's open dialog, files dropped on the window, and paste.
import * as host from '../bridge/app'
import { onFileDrop } from '../bridge/fileDrop'
import { t } from '../i18n'
import { errorMessage } from '../lib/errors'
import type { SourceFile } from '../lib/sourceFile'
import { showError } from '../stores/toast'
import { DragTracker } from './dragTracker'
import { offersPlainText, pastedFiles } from './paste'
import { recordsToFiles, type IncomingFile } from './records'

export interface IntakeTarget {
  enginesReady: boolean
  isDragging: boolean
  addFiles(files: readonly (SourceFile | IncomingFile)[]): void
}

export async function pickFiles(ws: IntakeTarget): Promise<void> {
  if (!ws.enginesReady) return
  try {
    const records = await host.openImageFiles()
    if (!records || records.length === 0) return
    ws.addFiles(await recordsToFiles(records))
  } catch (e) {
    showError(errorMessage(e))
  }
}

export async function loadDroppedPaths(ws: IntakeTarget, paths: readonly string[]): Promise<void> {
  if (paths.length === 0 || !ws.enginesReady) return
  try {
    const records = await host.loadImageFiles([...paths])
    if (!records || records.length === 0) return
    ws.addFiles(await recordsToFiles(records))
  } catch (e) {
    showError(errorMessage(e))
  }
}

/** Files handed to the program at its start ("open with") enter like a drop, once. */
export async function loadLaunchPaths(ws: IntakeTarget): Promise<void> {
  // Left with the host while nothing could load them.
  if (!ws.enginesReady) return
  let paths
  try {
    paths = await host.takeLaunchPaths()
  } catch (e) {
    console.error(t('log.launchArgsFailed'), e)
    return
  }
  await loadDroppedPaths(ws, paths ?? [])
}

/** Paste does not wait for the engines: SVG still compresses without them. */
export async function pasteFromClipboard(ws: IntakeTarget, at: Date): Promise<void> {
  let answer
  try {
    answer = await host.readClipboardPaste()
  } catch (e) {
    // Every paste asks, text pastes included, so an unreachable clipboard stays quiet.
    console.error(t('log.clipboardFailed'), e)
    return
  }
  let files: SourceFile[]
  try {
    files = await pastedFiles(answer, at)
  } catch (e) {
    showError(errorMessage(e))
    return
  }
  if (files.length > 0) ws.addFiles(files)
}

export interface IntakeEnvironment {
  target?: Window
  now?: () => Date
}

/** Connects every source; returns the operation that disconnects them again. */
export function connectIntake(ws: IntakeTarget, env: IntakeEnvironment = {}): () => void {
  const target = env.target ?? window
  const now = env.now ?? (() => new Date())
  const drag = new DragTracker(ws)

  const offDrop = onFileDrop((drop) => {
    drag.reset()
    void loadDroppedPaths(ws, drop.paths)
  })
  const onEnter = (e: DragEvent) => drag.enter(e)
  const onOver = (e: DragEvent) => drag.over(e)
  const onLeave = () => drag.leave()
  const onDropEvent = (e: DragEvent) => drag.drop(e)
  const onPaste = (e: ClipboardEvent) => {
    if (!offersPlainText(e)) e.preventDefault()
    void pasteFromClipboard(ws, now())
  }

  target.addEventListener('dragenter', onEnter)
  target.addEventListener('dragover', onOver)
  target.addEventListener('dragleave', onLeave)
  target.addEventListener('drop', onDropEvent)
  target.addEventListener('paste', onPaste)
  void loadLaunchPaths(ws)
  return () => {
    offDrop()
    target.removeEventListener('dragenter', onEnter)
    target.removeEventListener('dragover', onOver)
    target.removeEventListener('dragleave', onLeave)
    target.removeEventListener('drop', onDropEvent)
    target.removeEventListener('paste', onPaste)
    drag.reset()
  }
}

// Reports of files and folders dropped anywhere on the window.
import { eventsOn } from './events'
import type { FileDropReport } from './types'

export const FILE_DROP_EVENT = 'app:filedrop'

declare global {
  interface Window {
    __lastFileDrop?: FileDropReport
  }
}

function toReport(payload: unknown): FileDropReport {
  const p = (payload ?? {}) as Partial<FileDropReport>
  return {
    x: Math.round(Number(p.x) || 0),
    y: Math.round(Number(p.y) || 0),
    paths: Array.isArray(p.paths) ? p.paths.map(String) : [],
  }
}

export function onFileDrop(handler: (drop: FileDropReport) => void): () => void {
  return eventsOn(FILE_DROP_EVENT, (payload) => handler(toReport(payload)))
}

/** Keeps the last drop on window.__lastFileDrop, where the end-to-end tests read it. */
export function installDropReport(target: Window = window): () => void {
  return onFileDrop((drop) => {
    target.__lastFileDrop = drop
  })
}

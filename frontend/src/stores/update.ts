// The update store: one offer per start of the program, and the run's progress as the
// host reports it. Only events change the state once a run has been started.
import { reactive } from 'vue'
import { checkAppUpdate, startAppUpdate } from '../bridge/app'
import { eventsOn } from '../bridge/events'
import { t } from '../i18n'
import { errorMessage } from '../lib/errors'

export const UPDATE_PROGRESS_EVENT = 'app:update:progress'
export const UPDATE_FAILED_EVENT = 'app:update:failed'

export const update = reactive({
  updateVisible: false,
  updateForced: false,
  latestVersion: '',
  changelog: '',
  offerMessage: '',
  /** A run was started and has not failed. */
  updating: false,
  /** 0 to 100. */
  updatePercent: 0,
  updateProgressText: '',
  // Not displayed; handed back to the host as they came.
  packageUrl: '',
  packageSha256: '',
})

function field(record: unknown, key: string): unknown {
  return record !== null && typeof record === 'object'
    ? (record as Record<string, unknown>)[key]
    : undefined
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

function onProgress(payload: unknown): void {
  const n = Number(field(payload, 'percentage') ?? 0)
  update.updatePercent = Number.isFinite(n) ? Math.min(100, Math.max(0, n)) : 0
  update.updateProgressText = text(field(payload, 'message')) || t('update.progress')
  // Brings back a dialog the user hid during the run.
  update.updateVisible = true
}

function onFailed(payload: unknown): void {
  update.updating = false
  update.updateProgressText = text(field(payload, 'message')) || t('update.failed')
}

/** Listens to the host's update events; returns the operation that stops listening. */
export function listenUpdateEvents(): () => void {
  const offs = [eventsOn(UPDATE_PROGRESS_EVENT, onProgress), eventsOn(UPDATE_FAILED_EVENT, onFailed)]
  return () => offs.forEach((off) => off())
}

/** Asks the host once for an offer; a failed check is only logged. */
export async function checkForUpdate(): Promise<void> {
  let offer: unknown
  try {
    offer = await checkAppUpdate()
  } catch (e) {
    console.error(t('log.updateCheckFailed'), e)
    return
  }
  if (field(offer, 'hasUpdate') !== true) return
  const get = (key: string) => field(offer, key)
  update.updateForced = get('forceUpdate') === true
  update.latestVersion = text(get('latestVersion'))
  update.changelog = text(get('changelog'))
  update.offerMessage = text(get('message')) || t('update.defaultOffer')
  update.packageUrl = text(get('downloadUrl'))
  update.packageSha256 = text(get('sha256'))
  update.updateVisible = true
}

export async function startUpdate(): Promise<void> {
  if (update.updating || update.packageUrl === '') return
  update.updating = true
  update.updatePercent = 3
  update.updateProgressText = t('update.preparing')
  try {
    await startAppUpdate(update.packageUrl, update.packageSha256)
  } catch (e) {
    update.updating = false
    update.updateProgressText = errorMessage(e) || t('update.startFailed')
  }
}

/** Hiding does not stop a run; its next progress event shows the dialog again. */
export function closeUpdate(): void {
  if (!update.updateForced) update.updateVisible = false
}

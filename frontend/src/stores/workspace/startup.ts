// Start-up when the root view mounts, and the operations that undo it when it goes away.
import type { EnginePool } from '../../bridge/enginePool'
import { t } from '../../i18n'
import { errorMessage } from '../../lib/errors'
import { showError } from '../toast'

/**
 * Starts the pool, then `connect`s the intake: nothing is taken in before the pool has answered
 * and the settings are loaded (`settingsReady`, which never fails). `setReady` receives whether
 * the engines are ready.
 */
export function createStartup(
  pool: Pick<EnginePool, 'initPool' | 'allReady'>,
  settingsReady: () => Promise<void>,
  setReady: (ready: boolean) => void,
  connect: () => () => void,
) {
  const disconnects: (() => void)[] = []
  let startup: Promise<void> | null = null
  let stopped = false

  async function startEngines(): Promise<void> {
    try {
      await pool.initPool()
    } catch (e) {
      setReady(false)
      showError(t('errors.engineLoadFailed', { message: errorMessage(e) }))
      return
    }
    try {
      setReady(await pool.allReady())
    } catch (e) {
      // The pool did start; an unreadable answer only leaves the flag down.
      setReady(false)
      console.error(t('log.enginesReadyFailed'), e)
    }
  }

  function onStop(disconnect: () => void): void {
    if (stopped) disconnect()
    else disconnects.push(disconnect)
  }

  async function run(): Promise<void> {
    await Promise.all([startEngines(), settingsReady()])
    if (stopped) return
    onStop(connect())
  }

  return {
    /** A second call returns the first run. */
    start(): Promise<void> {
      startup ??= run()
      return startup
    },

    /** Disconnects what start-up connected. */
    stop(): void {
      stopped = true
      while (disconnects.length) disconnects.pop()!()
    },

    /** Registers an operation that stop() runs. */
    onStop,
  }
}

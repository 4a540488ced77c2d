// The settings store: what settings.json holds, loaded once at start-up and changed only through
// the host, which checks, writes and answers the settings it keeps. The root view creates one and
// offers it under SETTINGS_KEY; the workspace reads it when it queues an image.
import { inject, reactive, type InjectionKey } from 'vue'
import * as bridge from '../bridge/app'
import { chosenLanguage, languageOf, t, type Language } from '../i18n'
import { errorMessage } from '../lib/errors'
import { DEFAULT_SETTINGS, readSettings, type Settings } from '../lib/settings'
import { showError } from './toast'

/** The host's settings methods; every call runs on the view thread and settles there. */
export interface SettingsHost {
  loadSettings(): Promise<{ settings?: unknown; problem?: unknown; systemLanguage?: unknown } | null>
  saveSettings(settings: Settings): Promise<unknown>
  pickExportFolder(): Promise<string | null>
}

const bridgeHost: SettingsHost = {
  loadSettings: bridge.loadSettings,
  saveSettings: bridge.saveSettings,
  pickExportFolder: bridge.pickExportFolder,
}

export function createSettings(host: SettingsHost = bridgeHost) {
  let loading: Promise<void> = Promise.resolve()

  async function load(): Promise<void> {
    try {
      const answer = await host.loadSettings()
      store.current = readSettings(answer?.settings)
      store.systemLanguage = languageOf(answer?.systemLanguage)
      const problem = answer?.problem
      if (typeof problem === 'string' && problem !== '') showError(problem)
    } catch (e) {
      // A host that cannot answer this cannot do anything else either; the defaults do.
      console.error(t('log.settingsLoadFailed'), e)
    }
  }

  const store = reactive({
    current: { ...DEFAULT_SETTINGS } as Settings,
    /** What "auto" stands for; a host that does not say speaks Chinese. */
    systemLanguage: 'zh' as Language,
    /** A save is on its way to the host. */
    saving: false,

    /** The language the views speak by these settings. */
    get language(): Language {
      return chosenLanguage(store.current.language, store.systemLanguage)
    },

    /** Asks the host once; a problem with the file shows as one error toast. */
    load(): Promise<void> {
      loading = load()
      return loading
    },

    /** Settles when the last load has. */
    ready(): Promise<void> {
      return loading
    },

    /**
     * Stores `changes` through the host and takes over what it answers; on failure shows the
     * host's text and changes nothing. True when the settings are stored. Without a change the
     * host is not asked: the file is written only when the user changes something.
     */
    async save(changes: Partial<Settings>): Promise<boolean> {
      const wanted: Settings = { ...store.current, ...changes }
      const keys = Object.keys(wanted) as (keyof Settings)[]
      if (keys.every((k) => wanted[k] === store.current[k])) return true
      store.saving = true
      try {
        store.current = readSettings(await host.saveSettings(wanted), wanted)
        return true
      } catch (e) {
        showError(errorMessage(e))
        return false
      } finally {
        store.saving = false
      }
    },

    /** A folder the user picked in the system's dialog; "" when cancelled or failed. */
    async pickExportFolder(): Promise<string> {
      try {
        const picked = await host.pickExportFolder()
        return typeof picked === 'string' ? picked : ''
      } catch (e) {
        showError(t('settings.pickFailed', { message: errorMessage(e) }))
        return ''
      }
    },
  })
  return store
}

export type SettingsStore = ReturnType<typeof createSettings>

export const SETTINGS_KEY: InjectionKey<SettingsStore> = Symbol('settings')

export function useSettings(): SettingsStore {
  const store = inject(SETTINGS_KEY)
  if (!store) throw new Error('settings store is not provided')
  return store
}

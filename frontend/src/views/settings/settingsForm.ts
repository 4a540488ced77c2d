// The settings panel's form: the values as typed, what is wrong with them, and saving through the
// settings store. Numbers are kept as typed text so that a half-typed value is not lost.
import { computed, reactive } from 'vue'
import { t, type LanguageSetting } from '../../i18n'
import {
  DEFAULT_SETTINGS,
  folderProblem,
  numberProblem,
  typedInteger,
  type NumberSetting,
  type Settings,
} from '../../lib/settings'
import type { SettingsStore } from '../../stores/settings'
import { showSuccess } from '../../stores/toast'

export const NUMBER_FIELDS: readonly NumberSetting[] = ['jpegQuality', 'pngQuality', 'gifColors', 'maxEdge', 'minSaving']

export type SettingsDraft = Record<NumberSetting, string> &
  Pick<Settings, 'keepMetadata' | 'keepFolders' | 'exportFolder' | 'trashOriginals'>

export function draftOf(s: Readonly<Settings>): SettingsDraft {
  return {
    jpegQuality: String(s.jpegQuality),
    pngQuality: String(s.pngQuality),
    gifColors: String(s.gifColors),
    maxEdge: String(s.maxEdge),
    minSaving: String(s.minSaving),
    keepMetadata: s.keepMetadata,
    keepFolders: s.keepFolders,
    exportFolder: s.exportFolder,
    trashOriginals: s.trashOriginals,
  }
}

/** What is wrong, by field; a field without a problem is absent. */
export function draftProblems(d: SettingsDraft): Partial<Record<keyof SettingsDraft, string>> {
  const problems: Partial<Record<keyof SettingsDraft, string>> = {}
  for (const key of NUMBER_FIELDS) {
    const p = numberProblem(key, d[key])
    if (p) problems[key] = p
  }
  const folder = folderProblem(d.exportFolder)
  if (folder) problems.exportFolder = folder
  return problems
}

/** The settings the draft stands for; only for a draft without problems. The language is not
 * part of it: the panel stores that the moment it is chosen. */
export function settingsOfDraft(d: SettingsDraft): Omit<Settings, 'language'> {
  const number = (key: NumberSetting) => typedInteger(d[key]) ?? DEFAULT_SETTINGS[key]
  return {
    jpegQuality: number('jpegQuality'),
    pngQuality: number('pngQuality'),
    gifColors: number('gifColors'),
    maxEdge: number('maxEdge'),
    keepMetadata: d.keepMetadata,
    keepFolders: d.keepFolders,
    exportFolder: d.exportFolder,
    trashOriginals: d.trashOriginals,
    minSaving: number('minSaving'),
  }
}

/** A form starting from the store's settings of now; `close` ends the panel. */
export function createSettingsForm(store: SettingsStore, close: () => void) {
  const draft = reactive(draftOf(store.current))
  const problems = computed(() => draftProblems(draft))

  return reactive({
    draft,
    problems,
    valid: computed(() => Object.keys(problems.value).length === 0),
    saving: computed(() => store.saving),
    language: computed(() => store.current.language),

    /** Stored at once, apart from the form, so that the panel itself changes language. */
    async chooseLanguage(language: LanguageSetting): Promise<void> {
      await store.save({ language })
    },

    /** Back to the defaults in the form; nothing is stored before saving. */
    resetToDefaults(): void {
      Object.assign(draft, draftOf(DEFAULT_SETTINGS))
    },

    async pickFolder(): Promise<void> {
      const picked = await store.pickExportFolder()
      if (picked) draft.exportFolder = picked
    },

    /** Stores the form through the host and closes; on failure the panel stays as it is. */
    async submit(): Promise<void> {
      if (store.saving || Object.keys(problems.value).length > 0) return
      const wanted = settingsOfDraft(draft)
      const changed = (Object.keys(wanted) as (keyof typeof wanted)[]).some((k) => wanted[k] !== store.current[k])
      if (!changed) {
        close()
        return
      }
      if (await store.save(wanted)) {
        showSuccess(t('settings.saved'))
        close()
      }
    },
  })
}

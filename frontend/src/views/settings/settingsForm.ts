// The settings panel's form: the values as typed, what is wrong with them, and saving through the
// settings store. Numbers are kept as typed text so that a half-typed value is not lost.
import { computed, reactive } from 'vue'
import { t, type LanguageSetting } from '../../i18n'
import {
  DEFAULT_SETTINGS,
  folderProblem,
  inRange,
  NUMBER_RANGES,
  numberProblem,
  typedInteger,
  type NumberSetting,
  type Settings,
} from '../../lib/settings'
import type { SettingsStore } from '../../stores/settings'
import { showSuccess } from '../../stores/toast'

export const NUMBER_FIELDS: readonly NumberSetting[] = [
  'jpegQuality',
  'pngQuality',
  'gifColors',
  'maxEdge',
  'minSaving',
  'webpQuality',
  'avifQuality',
]

export type SettingsDraft = Record<NumberSetting, string> &
  Pick<Settings, 'keepMetadata' | 'keepFolders' | 'exportFolder' | 'trashOriginals' | 'outputFormat'>

export function draftOf(s: Readonly<Settings>): SettingsDraft {
  return {
    jpegQuality: String(s.jpegQuality),
    pngQuality: String(s.pngQuality),
    gifColors: String(s.gifColors),
    maxEdge: String(s.maxEdge),
    minSaving: String(s.minSaving),
    webpQuality: String(s.webpQuality),
    avifQuality: String(s.avifQuality),
    outputFormat: s.outputFormat,
    keepMetadata: s.keepMetadata,
    keepFolders: s.keepFolders,
    exportFolder: s.exportFolder,
    trashOriginals: s.trashOriginals,
  }
}

/** The quality field of each output format; the panel shows only the chosen one's. */
const FORMAT_QUALITY: Readonly<Record<NumberSetting, Settings['outputFormat'] | null>> = {
  jpegQuality: null,
  pngQuality: null,
  gifColors: null,
  maxEdge: null,
  minSaving: null,
  webpQuality: 'webp',
  avifQuality: 'avif',
}

/** Whether the panel shows the field for the format chosen in the draft. */
export function fieldShown(d: SettingsDraft, key: NumberSetting): boolean {
  const format = FORMAT_QUALITY[key]
  return format === null || format === d.outputFormat
}

/** What is wrong, by field shown; a field without a problem is absent. */
export function draftProblems(d: SettingsDraft): Partial<Record<keyof SettingsDraft, string>> {
  const problems: Partial<Record<keyof SettingsDraft, string>> = {}
  for (const key of NUMBER_FIELDS) {
    if (!fieldShown(d, key)) continue
    const p = numberProblem(key, d[key])
    if (p) problems[key] = p
  }
  const folder = folderProblem(d.exportFolder)
  if (folder) problems.exportFolder = folder
  return problems
}

/** The settings the draft stands for; only for a draft without problems. A hidden field typed
 * wrong keeps its value in `base`. The language is not part of it: the panel stores that the
 * moment it is chosen. */
export function settingsOfDraft(
  d: SettingsDraft,
  base: Readonly<Settings> = DEFAULT_SETTINGS,
): Omit<Settings, 'language'> {
  const number = (key: NumberSetting) => {
    const typed = typedInteger(d[key])
    return typed !== null && inRange(NUMBER_RANGES[key], typed) ? typed : base[key]
  }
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
    outputFormat: d.outputFormat,
    webpQuality: number('webpQuality'),
    avifQuality: number('avifQuality'),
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
      const wanted = settingsOfDraft(draft, store.current)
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

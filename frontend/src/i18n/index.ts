// The language of the views: one vue-i18n instance for the page. Components and stores call `t`
// directly rather than through an installed plugin, so a view mounted on its own in a test speaks
// the same language as the page. `t` reads the locale reactively: a render or computed that used
// it runs again when the language changes.
import { createI18n } from 'vue-i18n'
import en from './en'
import zh from './zh'

export type Language = 'zh' | 'en'
/** What settings.json may hold; anything else counts as "auto". */
export type LanguageSetting = 'auto' | Language

export const LANGUAGE_SETTINGS: readonly LanguageSetting[] = ['auto', 'zh', 'en']

const i18n = createI18n({
  legacy: false,
  locale: 'zh',
  fallbackLocale: 'zh',
  messages: { zh, en },
  missingWarn: false,
  fallbackWarn: false,
})

export const t = i18n.global.t

/** "en" for `en`, "zh" for anything else: Chinese is the program's own language. */
export function languageOf(value: unknown): Language {
  return value === 'en' ? 'en' : 'zh'
}

export function languageSettingOf(value: unknown): LanguageSetting {
  return LANGUAGE_SETTINGS.includes(value as LanguageSetting) ? (value as LanguageSetting) : 'auto'
}

/** The language a setting stands for on a system speaking `system`. */
export function chosenLanguage(setting: LanguageSetting, system: Language): Language {
  return setting === 'auto' ? system : setting
}

/** The language the host put in the page's address (`?lang=en`); Chinese without one. */
export function pageLanguage(search: string): Language {
  return languageOf(new URLSearchParams(search).get('lang'))
}

/** Switches every text of the views, and the document's language and title, to `language`. */
export function setLanguage(language: Language, doc: Document = document): void {
  i18n.global.locale.value = language
  doc.documentElement.lang = language === 'en' ? 'en' : 'zh-CN'
  doc.title = t('app.name')
}

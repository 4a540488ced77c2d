/*
 * Picks the program's language by comparing text only, with no locale call. The environment's
 * answer is the fallback: chosenLanguage returns it when the setting is no exact language code.
 */
#include "base/language.h"

namespace mqdz {
namespace {

bool meansChinese(std::string_view value) {
  // Cuts off codeset and modifier, so "C.UTF-8" compares as "C".
  const std::string_view name = value.substr(0, value.find_first_of(".@"));
  return value.starts_with("zh") || name == "C" || name == "POSIX";
}

}  // namespace

Language systemLanguage(EnvironmentLookup lookup) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = lookup(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view rest(value);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // The first non-empty entry decides alone: "fr:zh" gives English. A value of colons only
      // falls through to the next variable.
      if (!entry.empty()) return meansChinese(entry) ? Language::Chinese : Language::English;
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  return Language::Chinese;
}

Language chosenLanguage(std::string_view setting, Language system) {
  return languageFromCode(setting).value_or(system);
}

std::string_view languageCode(Language language) {
  return language == Language::English ? "en" : "zh";
}

std::optional<Language> languageFromCode(std::string_view code) {
  if (code == "zh") return Language::Chinese;
  if (code == "en") return Language::English;
  return std::nullopt;
}

}  // namespace mqdz

#pragma once

// Which of the program's two languages to speak. Pure functions, any thread.

#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

namespace mqdz {

enum class Language { Chinese, English };

// Reads one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The language the system asks for: the first non-empty of LANGUAGE (its first non-empty colon
// entry), LC_ALL, LC_MESSAGES and LANG. A value starting with "zh", "C", "C.UTF-8", "POSIX" or
// nothing set means Chinese, any other language English. Decided from the variables alone, whether
// or not the named locale is installed.
Language systemLanguage(EnvironmentLookup lookup = std::getenv);

// The `language` setting ("auto", "zh", "en") applied to the system's language; anything else
// counts as "auto".
Language chosenLanguage(std::string_view setting, Language system);

// "zh" / "en", the forms the settings file, the page address and the engines use.
std::string_view languageCode(Language language);
std::optional<Language> languageFromCode(std::string_view code);

}  // namespace mqdz

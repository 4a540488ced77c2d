/*
 * Pins down how the interface language is picked. The first test hands systemLanguage made-up
 * environments through a lookup callback, so the variables of the real process play no part. The
 * second combines a user setting with a given system language, and the third maps languages to
 * their codes and back. The cases are tables, so a new rule usually means a new row.
 */
#include "base/language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mqdz {
namespace {

using Environment = std::map<std::string, std::string>;

// The lookup answers nullptr for a missing name, as getenv does, so "unset" and "set but empty"
// stay distinct for systemLanguage. The returned pointer belongs to the map, which outlives the
// call.
Language languageOf(const Environment& environment) {
  return systemLanguage([&environment](const char* name) -> const char* {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  });
}

TEST(SystemLanguage, FollowsTheFirstSetVariable) {
  struct Case {
    Environment environment;
    Language expected;
  };
  // An empty variable counts as unset, and empty entries of a LANGUAGE list are skipped: ":fr"
  // beside a Chinese LANG gives English, because fr is the first real entry and a language other
  // than Chinese falls to English. C and POSIX name no language and give Chinese, even when LANG
  // says en_US.
  const Case cases[] = {
      {{}, Language::Chinese},
      {{{"LANG", "en_US.UTF-8"}}, Language::English},
      {{{"LANG", "zh_CN.UTF-8"}}, Language::Chinese},
      {{{"LANG", "de_DE"}}, Language::English},
      {{{"LANG", "zh_TW"}, {"LANGUAGE", ""}}, Language::Chinese},
      {{{"LANGUAGE", "en:zh"}, {"LANG", "zh_CN.UTF-8"}}, Language::English},
      {{{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}}, Language::Chinese},
      {{{"LANGUAGE", ":fr"}, {"LANG", "zh_CN.UTF-8"}}, Language::English},
      {{{"LANGUAGE", ":"}, {"LANG", "en_GB.UTF-8"}}, Language::English},
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, Language::Chinese},
      {{{"LC_ALL", "C.UTF-8"}}, Language::Chinese},
      {{{"LC_ALL", "C.utf8"}}, Language::Chinese},
      {{{"LC_ALL", "POSIX"}}, Language::Chinese},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, Language::English},
      {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, Language::English},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "zh_HK"}, {"LANG", "en_US"}}, Language::Chinese},
      {{{"LANG", "Cy_GB"}}, Language::English},  // a language whose code starts with "C"
      {{{"LANG", "zh"}}, Language::Chinese},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    EXPECT_EQ(languageOf(c.environment), c.expected) << shown;
  }
}

TEST(ChosenLanguage, SettingWinsOverTheSystemUnlessAuto) {
  struct Case {
    const char* setting;
    Language system;
    Language expected;
  };
  // A setting that is no known code behaves like "auto". Codes are case-sensitive, so "EN" over a
  // Chinese system stays Chinese.
  const Case cases[] = {
      {"auto", Language::English, Language::English},
      {"auto", Language::Chinese, Language::Chinese},
      {"zh", Language::English, Language::Chinese},
      {"en", Language::Chinese, Language::English},
      {"", Language::English, Language::English},
      {"EN", Language::Chinese, Language::Chinese},
      {"fr", Language::English, Language::English},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chosenLanguage(c.setting, c.system), c.expected) << c.setting;
  }
}

TEST(LanguageCode, RoundTripsAndRefusesOthers) {
  for (Language language : {Language::Chinese, Language::English}) {
    EXPECT_EQ(languageFromCode(languageCode(language)), language);
  }
  EXPECT_EQ(languageCode(Language::Chinese), "zh");
  EXPECT_EQ(languageCode(Language::English), "en");
  // "auto" is a valid setting but no language, and a locale name is not a code, so both give no
  // value.
  EXPECT_EQ(languageFromCode("auto"), std::nullopt);
  EXPECT_EQ(languageFromCode("zh_CN"), std::nullopt);
}

}  // namespace
}  // namespace mqdz

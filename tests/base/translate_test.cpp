/*
 * Checks the two halves of a translated message: fillIn puts values into numbered placeholders,
 * and translate looks a Chinese source text up in the catalogue that useLanguage switches on. The
 * Chinese text is itself the key, so Chinese needs no lookup and a text without a translation
 * comes back as it was. Language and environment are state of the whole process, so the order of
 * the calls within a test matters.
 */
#include "base/translate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

namespace mqdz {
namespace {

TEST(FillIn, ReplacesNumberedPlaceholdersInAnyOrder) {
  struct Case {
    const char* text;
    std::initializer_list<std::string_view> values;
    const char* expected;
  };
  // "%%" yields one percent sign, so "%1%%" with 12.5 gives "12.5%". A placeholder without a
  // value, a lone "%" at the end, "%0" and "%a" stay as written.
  const Case cases[] = {
      {"保存文件失败 (%1): %2", {"a.png", "磁盘已满"}, "保存文件失败 (a.png): 磁盘已满"},
      {"%2 before %1", {"one", "two"}, "two before one"},
      {"%1%%", {"12.5"}, "12.5%"},
      {"no placeholder", {"x"}, "no placeholder"},
      {"%3 has no value", {"x"}, "%3 has no value"},
      {"ends with %", {}, "ends with %"},
      {"%1 and %1", {"同"}, "同 and 同"},
      {"%0 %a", {"x"}, "%0 %a"},
  };
  for (const Case& c : cases) EXPECT_EQ(fillIn(c.text, c.values), c.expected) << c.text;
}

// Each test runs in its own process (gtest_discover_tests), so switching is not seen elsewhere.
class Translate : public ::testing::TestWithParam<const char*> {};

TEST_P(Translate, SpeaksEnglishWithoutAnInstalledLocaleAndChineseUnchanged) {
  // The environment a user may have: none of it may keep the English away.
  setenv("LC_ALL", GetParam(), 1);
  setenv("LANGUAGE", "zh_CN:de", 1);
  std::setlocale(LC_ALL, "");

  const char* text = "压缩引擎未就绪";
  // EXPECT_EQ on two char pointers compares addresses; the EXPECT_STREQ checks below compare
  // contents.
  EXPECT_EQ(translate(text), text) << "Chinese is the text itself, not a copy";
  ASSERT_TRUE(useLanguage(Language::English));
  EXPECT_EQ(languageInUse(), Language::English);
  EXPECT_STREQ(translate(text), "The compression engine is not ready");
  EXPECT_STREQ(translate("一段没有译文的文本"), "一段没有译文的文本");
  EXPECT_STREQ(translate(""), "");

  // Going back to Chinese must restore the LANGUAGE set above, and a second switch to English must
  // still work after that.
  ASSERT_TRUE(useLanguage(Language::Chinese));
  EXPECT_EQ(translate(text), text);
  EXPECT_STREQ(getenv("LANGUAGE"), "zh_CN:de") << "GTK's own texts follow the user again";
  ASSERT_TRUE(useLanguage(Language::English));
  EXPECT_STREQ(fillIn(translate("保存文件失败 (%1): %2"), {"a.png", "No space"}).c_str(),
               "Could not save the file (a.png): No space");
}

INSTANTIATE_TEST_SUITE_P(Locales, Translate,
                         ::testing::Values("C", "POSIX", "C.UTF-8", "de_DE.UTF-8"));

TEST(TranslateCatalogue, IsGoneFromTheTemporaryFolderOnceLoaded) {
  const std::string folder = ::testing::TempDir() + "mqdz-catalogue-XXXXXX";
  std::string made = folder;
  // mkdtemp writes the final name over the X's in place, so it needs a writable string.
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  // TMPDIR has to be set before useLanguage. The folder is checked only after a successful lookup,
  // which shows that the catalogue works without its file.
  setenv("TMPDIR", made.c_str(), 1);
  ASSERT_TRUE(useLanguage(Language::English));
  EXPECT_STREQ(translate("处理失败"), "Processing failed");
  EXPECT_TRUE(std::filesystem::is_empty(made));
  std::filesystem::remove_all(made);
}

}  // namespace
}  // namespace mqdz

// The command line speaks the terminal's language: today's Chinese texts, byte for byte, under a
// Chinese, C or unset locale, and English under any other, whether or not that locale exists.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/compress_command.h"
#include "support/cli_run.h"

namespace mqdz {
namespace {

using namespace test;

// Whether `text` holds a CJK ideograph or CJK punctuation (full-width forms included).
bool hasChinese(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0xE3 || byte > 0xEF || i + 2 >= text.size()) continue;
    const unsigned code = (byte & 0x0Fu) << 12 |
                          (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    if ((code >= 0x3000 && code <= 0x303F) || (code >= 0x4E00 && code <= 0x9FFF) ||
        (code >= 0xFF00 && code <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

struct Locale {
  const char* title;
  std::vector<std::string> environment;
  bool english;
};

// Every variable the choice reads is given, so the test's own environment does not count; an
// empty one counts as unset.
std::vector<std::string> withLocale(const std::vector<std::string>& set) {
  std::vector<std::string> all = set;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string prefix = std::string(name) + "=";
    bool given = false;
    for (const std::string& entry : set) given = given || entry.starts_with(prefix);
    if (!given) all.push_back(prefix);
  }
  return all;
}

const Locale kLocales[] = {
    {"unset", {}, false},
    {"C", {"LC_ALL=C", "LANG=en_US.UTF-8"}, false},
    {"posix", {"LANG=POSIX"}, false},
    {"chinese", {"LANG=zh_CN.UTF-8"}, false},
    {"chineseFirstInLanguage", {"LANGUAGE=zh_TW:en", "LANG=en_US.UTF-8"}, false},
    {"english", {"LANG=en_US.UTF-8"}, true},
    {"englishFirstInLanguage", {"LANGUAGE=en:zh", "LANG=zh_CN.UTF-8"}, true},
    {"englishOverC", {"LANGUAGE=en_GB", "LC_ALL=C"}, true},
    {"german", {"LANG=de_DE.UTF-8"}, true},
};

class CliLanguage : public ::testing::TestWithParam<Locale> {};

TEST_P(CliLanguage, HelpIsTodaysChineseOrHasNoChineseAtAll) {
  TempFolder temp;
  const CliRun run = runCli({"compress", "--help"}, temp.path, withLocale(GetParam().environment));
  EXPECT_EQ(run.status, 0) << run.err;
  if (GetParam().english) {
    EXPECT_TRUE(run.out.starts_with("Usage: mqdz compress PATH...")) << run.out;
    EXPECT_FALSE(hasChinese(run.out)) << run.out;
  } else {
    EXPECT_EQ(run.out, cli::kCompressUsage);
  }
}

// Failures filled in from parts read in order in either language.
TEST_P(CliLanguage, ErrorsSpeakTheSameLanguage) {
  TempFolder temp;
  const auto environment = withLocale(GetParam().environment);
  const CliRun refused = runCli({"compress", "--quality", "500", "x.jpg"}, temp.path, environment);
  EXPECT_EQ(refused.status, 2);
  const std::string firstLine = refused.err.substr(0, refused.err.find('\n'));
  EXPECT_EQ(firstLine, GetParam().english ? "--quality must be between 1 and 100: 500"
                                          : "--quality 应在 1 到 100 之间: 500");

  const CliRun unread = runCli({"process", "missing.png", "-o", "out.png"}, temp.path, environment);
  EXPECT_NE(unread.status, 0);
  EXPECT_TRUE(unread.err.starts_with(GetParam().english ? "Cannot read the file (missing.png): "
                                                        : "无法读取文件 (missing.png): "))
      << unread.err;
}

INSTANTIATE_TEST_SUITE_P(Locales, CliLanguage, ::testing::ValuesIn(kLocales),
                         [](const auto& c) { return std::string(c.param.title); });

}  // namespace
}  // namespace mqdz

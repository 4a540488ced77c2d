#include "clientlib/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "support/file_helpers.h"

namespace mqdz::client {
namespace {

using test::exists;
using test::listFolder;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// Every key away from its default.
Settings allChanged() {
  return {80, 60, 64, 1920, true, true, "/home/u/导出", true, 10, "avif", 90, 45, "en"};
}

struct LoadCase {
  std::string title;
  std::optional<std::string> content;  // nullopt: no file
  Settings expected;
  std::string problem;
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) {
  return out << c.title;
}

Settings with(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

class LoadSettingsFile : public ::testing::TestWithParam<LoadCase> {};

// Whatever the file holds, loading answers usable settings and never touches the file.
TEST_P(LoadSettingsFile, FallsBackKeyByKeyAndLeavesTheFileAsItWas) {
  const LoadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "mqdz/settings.json";
  if (c.content) {
    ::mkdir((dir / "mqdz").c_str(), 0755);
    writeFile(path, *c.content);
  }
  EXPECT_EQ(loadSettings(path), (LoadedSettings{c.expected, c.problem}));
  if (c.content) {
    EXPECT_EQ(readFile(path), *c.content);
    EXPECT_EQ(listFolder(dir / "mqdz"), std::vector<std::string>{"settings.json"});
  } else {
    EXPECT_FALSE(exists(dir / "mqdz")) << "loading creates nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadSettingsFile,
    ::testing::Values(
        LoadCase{"missing", std::nullopt, Settings{}, ""},
        LoadCase{"notJson", R"({"jpegQuality": 80)", Settings{}, kSettingsUnreadable},
        LoadCase{"empty", "", Settings{}, kSettingsUnreadable},
        LoadCase{"notAnObject", R"([{"jpegQuality": 80}])", Settings{}, kSettingsUnreadable},
        LoadCase{"wrongTypes",
                 R"({"jpegQuality": "80", "keepMetadata": 1, "exportFolder": 5,
                     "gifColors": 128, "maxEdge": null, "minSaving": 5.5})",
                 with([](Settings& s) { s.gifColors = 128; }),
                 "设置文件有误，以下项已使用默认值：jpegQuality、maxEdge、keepMetadata、"
                 "exportFolder、minSaving"},
        LoadCase{"badOutputFormats",
                 R"({"outputFormat": "WEBP", "webpQuality": "75", "avifQuality": 50})",
                 with([](Settings& s) { s.avifQuality = 50; }),
                 "设置文件有误，以下项已使用默认值：outputFormat、webpQuality"},
        LoadCase{"outputFormatOfAnotherKind", R"({"outputFormat": ["webp"], "webpQuality": 40})",
                 with([](Settings& s) { s.webpQuality = 40; }),
                 "设置文件有误，以下项已使用默认值：outputFormat"},
        LoadCase{"outOfRange",
                 R"({"jpegQuality": 0, "pngQuality": 101, "gifColors": 1, "maxEdge": 15,
                     "exportFolder": "relative/folder", "minSaving": 100, "keepFolders": true,
                     "outputFormat": "webp", "webpQuality": 101, "avifQuality": -1})",
                 with([](Settings& s) {
                   s.keepFolders = true;
                   s.outputFormat = "webp";
                 }),
                 "设置文件有误，以下项已使用默认值：jpegQuality、pngQuality、gifColors、maxEdge、"
                 "exportFolder、minSaving、webpQuality、avifQuality"},
        LoadCase{"hugeNumbers", R"({"jpegQuality": 1e300, "maxEdge": -18446744073709551615})",
                 Settings{}, "设置文件有误，以下项已使用默认值：jpegQuality、maxEdge"},
        LoadCase{"lowEdges",
                 R"({"jpegQuality": 1, "pngQuality": 0, "gifColors": 2, "maxEdge": 16,
                     "minSaving": 0, "outputFormat": "keep", "webpQuality": 0, "avifQuality": 0})",
                 Settings{1, 0, 2, 16, false, false, "", false, 0, "keep", 0, 0}, ""},
        LoadCase{"highEdges",
                 R"({"jpegQuality": 100, "pngQuality": 100, "gifColors": 256, "maxEdge": 65535,
                     "minSaving": 99, "outputFormat": "webp", "webpQuality": 100,
                     "avifQuality": 100})",
                 Settings{100, 100, 256, 65535, false, false, "", false, 99, "webp", 100, 100}, ""},
        LoadCase{"wholeNumbersWrittenWithAFraction", R"({"jpegQuality": 80.0, "maxEdge": 0})",
                 with([](Settings& s) { s.jpegQuality = 80; }), ""},
        LoadCase{"partial", R"({"keepFolders": true})",
                 with([](Settings& s) { s.keepFolders = true; }), ""},
        LoadCase{"unknownKeysIgnored", R"({"theme": "dark", "jpegQuality": 85})",
                 with([](Settings& s) { s.jpegQuality = 85; }), ""},
        LoadCase{"valid",
                 R"({"jpegQuality": 80, "pngQuality": 60, "gifColors": 64, "maxEdge": 1920,
                     "keepMetadata": true, "keepFolders": true, "exportFolder": "/home/u/导出",
                     "trashOriginals": true, "minSaving": 10, "outputFormat": "avif",
                     "webpQuality": 90, "avifQuality": 45, "language": "en"})",
                 allChanged(), ""},
        LoadCase{"chineseChosen", R"({"language": "zh"})",
                 with([](Settings& s) { s.language = "zh"; }), ""},
        LoadCase{"languagesNotSpoken", R"({"language": "fr", "gifColors": 2})",
                 with([](Settings& s) { s.gifColors = 2; }),
                 "设置文件有误，以下项已使用默认值：language"},
        LoadCase{"languageNotText", R"({"language": 1})", Settings{},
                 "设置文件有误，以下项已使用默认值：language"}),
    [](const auto& c) { return c.param.title; });

TEST(LoadSettingsFile, AFolderInPlaceOfTheFileCannotBeRead) {
  TempDir dir;
  ::mkdir((dir / "settings.json").c_str(), 0755);
  EXPECT_EQ(loadSettings(dir / "settings.json"), (LoadedSettings{Settings{}, kSettingsUnreadable}));
}

// A file where the configuration folder should be holds no settings: nothing to complain about.
TEST(LoadSettingsFile, AFileInPlaceOfTheFolderMeansNoSettingsFile) {
  TempDir dir;
  writeFile(dir / "mqdz", "");
  EXPECT_EQ(loadSettings(dir / "mqdz/settings.json"), LoadedSettings{});
}

struct StrictCase {
  std::string title;
  std::string json;
  std::string error;
};

std::ostream& operator<<(std::ostream& out, const StrictCase& c) {
  return out << c.title;
}

class SettingsFromJson : public ::testing::TestWithParam<StrictCase> {};

TEST_P(SettingsFromJson, RefusesTheFirstWrongKeyNamingWhatItShouldBe) {
  const auto result = settingsFromJson(nlohmann::json::parse(GetParam().json), Settings{});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, SettingsFromJson,
    ::testing::Values(
        StrictCase{"qualityTooLow", R"({"jpegQuality": 0})", "jpegQuality 应为 1 到 100 的整数"},
        StrictCase{"qualityAsText", R"({"jpegQuality": "70"})", "jpegQuality 应为 1 到 100 的整数"},
        StrictCase{"pngTooHigh", R"({"pngQuality": 101})", "pngQuality 应为 0 到 100 的整数"},
        StrictCase{"oneColour", R"({"gifColors": 1})", "gifColors 应为 2 到 256 的整数"},
        StrictCase{"edgeTooSmall", R"({"maxEdge": 15})", "maxEdge 应为 0 或 16 到 65535 的整数"},
        StrictCase{"edgeNegative", R"({"maxEdge": -1})", "maxEdge 应为 0 或 16 到 65535 的整数"},
        StrictCase{"savingOfAHundred", R"({"minSaving": 100})", "minSaving 应为 0 到 99 的整数"},
        StrictCase{"fraction", R"({"minSaving": 2.5})", "minSaving 应为 0 到 99 的整数"},
        StrictCase{"flagAsNumber", R"({"keepFolders": 1})", "keepFolders 应为 true 或 false"},
        StrictCase{"flagAsNull", R"({"trashOriginals": null})",
                   "trashOriginals 应为 true 或 false"},
        StrictCase{"relativeFolder", R"({"exportFolder": "out"})",
                   "exportFolder 应为绝对路径或空文本"},
        StrictCase{"unknownFormat", R"({"outputFormat": "png"})",
                   "outputFormat 应为 keep、webp 或 avif"},
        StrictCase{"formatAsNull", R"({"outputFormat": null})",
                   "outputFormat 应为 keep、webp 或 avif"},
        StrictCase{"webpTooHigh", R"({"webpQuality": 101})", "webpQuality 应为 0 到 100 的整数"},
        StrictCase{"avifNegative", R"({"avifQuality": -1})", "avifQuality 应为 0 到 100 的整数"},
        StrictCase{"firstInPanelOrder", R"({"minSaving": -1, "gifColors": 0})",
                   "gifColors 应为 2 到 256 的整数"},
        StrictCase{"languageInCapitals", R"({"language": "EN"})", "language 应为 auto、zh 或 en"},
        StrictCase{"languageAsLocale", R"({"language": "zh_CN"})", "language 应为 auto、zh 或 en"},
        StrictCase{"notAnObject", R"([])", "设置应为对象"}),
    [](const auto& c) { return c.param.title; });

TEST(SettingsFromJson, TakesTheKeysGivenOverTheBaseAndKeepsTheRest) {
  Settings base;
  base.exportFolder = "/data/out";
  base.trashOriginals = true;
  const auto result = settingsFromJson(
      nlohmann::json::parse(R"({"jpegQuality": 90, "maxEdge": 0, "keepFolders": true,
                                 "exportFolder": "", "outputFormat": "webp", "unknown": [1]})"),
      base);
  ASSERT_TRUE(result.ok()) << result.error();
  Settings expected;
  expected.jpegQuality = 90;
  expected.keepFolders = true;
  expected.trashOriginals = true;
  expected.outputFormat = "webp";
  EXPECT_EQ(*result, expected);
}

TEST(SaveSettingsFile, WritesEveryKeyInPanelOrderAndReadsBackTheSame) {
  TempDir dir;
  const std::string path = dir / "config/mqdz/settings.json";
  ::umask(022);
  ASSERT_TRUE(saveSettings(path, allChanged()).ok());
  EXPECT_EQ(readFile(path), R"({
  "jpegQuality": 80,
  "pngQuality": 60,
  "gifColors": 64,
  "maxEdge": 1920,
  "keepMetadata": true,
  "keepFolders": true,
  "exportFolder": "/home/u/导出",
  "trashOriginals": true,
  "minSaving": 10,
  "outputFormat": "avif",
  "webpQuality": 90,
  "avifQuality": 45,
  "language": "en"
})");
  EXPECT_EQ(test::modeOf(path), 0644u);
  EXPECT_EQ(test::modeOf(dir / "config"), 0755u);
  EXPECT_EQ(test::modeOf(dir / "config/mqdz"), 0755u);
  EXPECT_EQ(loadSettings(path), (LoadedSettings{allChanged(), ""}));
  EXPECT_EQ(listFolder(dir / "config/mqdz"), std::vector<std::string>{"settings.json"});
}

// The new settings go to a new file renamed over the old one: a reader holding the old file
// (here a second link to it) still sees it whole, and nothing else stays behind.
TEST(SaveSettingsFile, ReplacesTheOldFileByRenameNotInPlace) {
  TempDir dir;
  const std::string path = dir / "settings.json";
  writeFile(path, R"({"jpegQuality": 50})");
  ASSERT_EQ(::link(path.c_str(), (dir / "old-link").c_str()), 0);
  ASSERT_TRUE(saveSettings(path, Settings{}).ok());
  EXPECT_EQ(readFile(dir / "old-link"), R"({"jpegQuality": 50})");
  EXPECT_EQ(loadSettings(path), LoadedSettings{});
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"old-link", "settings.json"}));
}

TEST(SaveSettingsFile, AFolderThatCannotBeMadeFailsWithTheReasonAndWritesNothing) {
  TempDir dir;
  writeFile(dir / "blocked", "a file where the folder should be");
  const Status saved = saveSettings(dir / "blocked/mqdz/settings.json", allChanged());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), std::string(kSettingsSaveFailed) + "mkdir " + dir / "blocked" + ": " +
                               std::strerror(ENOTDIR));
  EXPECT_EQ(readFile(dir / "blocked"), "a file where the folder should be");
}

TEST(SettingsPath, IsBesideTheDeviceStateAndCreatesNothing) {
  TempDir home;
  ScopedEnv xdg("XDG_CONFIG_HOME", home.path().c_str());
  const ClientConfig config{"mqdz", "https://unused.example", "mqdz", "1"};
  const auto path = settingsPath(config);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, home / "mqdz/settings.json");
  EXPECT_TRUE(listFolder(home.path()).empty());
}

}  // namespace
}  // namespace mqdz::client

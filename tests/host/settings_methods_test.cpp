/*
 * Runs the settings methods against a real file in a temporary folder and compares whole JSON
 * replies. A host fixture writes the starting file, builds the store and the app on it, registers
 * the methods in a table and then calls them by name. The tests check three places that have to
 * agree: the reply, the file on disk and the settings the app holds in memory. The folder dialog
 * and the language switch are lambdas tied to the fixture, so a test sets the dialog's answer and
 * reads back the languages switched to.
 */
#include "host/settings_methods.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "clientlib/settings_file.h"
#include "support/file_helpers.h"
#include "tests/support/temp_dir.h"

namespace mqdz {
namespace {

using files::testing::exists;
using files::testing::readText;
using files::testing::writeFile;
using test::TempDir;

// The full set of keys a load answers when nothing valid is stored. Tests copy it and change
// single keys, so a new setting or a changed default has to be entered here too.
const Json kDefaults = {{"jpegQuality", 70},      {"pngQuality", 100},       {"gifColors", 256},
                        {"maxEdge", 0},           {"keepMetadata", false},   {"keepFolders", false},
                        {"exportFolder", ""},     {"trashOriginals", false}, {"minSaving", 0},
                        {"outputFormat", "keep"}, {"webpQuality", 75},       {"avifQuality", 60},
                        {"language", "auto"}};

// The settings methods over a settings file in a test folder, read as the window reads it at
// start; the folder dialog answers what a test sets.
struct SettingsHost {
  explicit SettingsHost(std::optional<std::string> fileContent = std::nullopt,
                        Language system = Language::Chinese) {
    // The file has to be in place before the store is built on its path. With nullopt no file is
    // written at all, which is a different case from a file with bad content.
    if (fileContent) writeFile(path, *fileContent);
    app = std::make_shared<App>("1", std::make_shared<SettingsStore>(path));
    // Both lambdas hold this fixture's address, so the object must stay where it was built while
    // the table is in use. The dialog lambda reads picked on each call, which lets a test change
    // the answer between two calls.
    addSettingsMethods(table, app, [this] { return picked; },
                       {system, [this](Language language) { switched.push_back(language); }});
    app->startup({});
  }

  // Runs the handler directly on the test's thread, without the bridge's dispatch. The reply is
  // encoded to text and parsed again, so a test compares what survives the encoding and not the
  // handler's own result object.
  Json call(const std::string& method, Json args = Json::array()) {
    const auto it = table.find(method);
    EXPECT_NE(it, table.end()) << method;
    return Json::parse(encodeReply(it->second.handler(args)));
  }

  TempDir config;
  // Built from config, so it has to stay declared after it: members are initialised in the order
  // of declaration.
  const std::string path = config / "mqdz/settings.json";
  std::shared_ptr<App> app;
  MethodTable table;
  // Holds either a folder or an error, so one field can play a choice, an empty answer and a
  // failing dialog. It starts as a success with empty text.
  Expected<std::string> picked = std::string();
  std::vector<Language> switched;
};

// The shape of a successful reply. A failed one carries "error" in place of "result", and the
// tests spell it out.
Json ok(Json result) {
  return {{"ok", true}, {"result", std::move(result)}};
}

TEST(SettingsMethods, AMissingFileLoadsTheDefaultsWithoutAProblemAndIsNotCreated) {
  SettingsHost host;
  EXPECT_EQ(host.call("LoadSettings"),
            ok({{"settings", kDefaults}, {"problem", ""}, {"systemLanguage", "zh"}}));
  // Checks the folder and not just the file, so a load that only creates the directory fails too.
  EXPECT_FALSE(exists(host.config / "mqdz"));
}

// A damaged file is reported once for a toast, used key by key, and left as it is until the
// user saves; a save then writes every key and clears the problem.
TEST(SettingsMethods, ADamagedFileIsReportedAndStaysUntilTheUserSaves) {
  // Two of the three keys are bad: 0 lies below the range of 1 to 100, and "big" is no number. The
  // good gifColors has to survive next to them, so 64 is expected while jpegQuality and maxEdge go
  // back to 70 and 0 and are named in the problem.
  const std::string damaged = R"({"jpegQuality": 0, "gifColors": 64, "maxEdge": "big"})";
  SettingsHost host(damaged);
  Json expected = kDefaults;
  expected["gifColors"] = 64;
  EXPECT_EQ(host.call("LoadSettings"),
            ok({{"settings", expected},
                {"problem", "设置文件有误，以下项已使用默认值：jpegQuality、maxEdge"},
                {"systemLanguage", "zh"}}));
  EXPECT_EQ(readText(host.path), damaged);
  EXPECT_EQ(host.app->settings().current().gifColors, 64);

  // The save sends one key only. The expected reply still holds gifColors 64 from the damaged
  // file, so a save is laid over the settings in use and not over the defaults.
  expected["keepFolders"] = true;
  EXPECT_EQ(host.call("SaveSettings", Json::array({{{"keepFolders", true}}})), ok(expected));
  EXPECT_EQ(host.call("LoadSettings"),
            ok({{"settings", expected}, {"problem", ""}, {"systemLanguage", "zh"}}));
  EXPECT_EQ(Json::parse(readText(host.path)), expected);
}

TEST(SettingsMethods, AFileThatIsNoJsonGivesTheDefaultsAndSaysSo) {
  SettingsHost host("jpegQuality=80");
  EXPECT_EQ(host.call("LoadSettings"), ok({{"settings", kDefaults},
                                           {"problem", "设置文件无法读取，已使用默认设置"},
                                           {"systemLanguage", "zh"}}));
  // The unreadable text must still be there after the load, so that the user can repair it by
  // hand.
  EXPECT_EQ(readText(host.path), "jpegQuality=80");
}

// What the host then works with is what was saved: the export and the overwrite read it.
TEST(SettingsMethods, ASaveIsWhatTheHostWorksWithAndWhatTheNextStartReads) {
  SettingsHost host;
  // Each value differs from its default, for example 85 against 70 and 33 against 60, so a key
  // that is dropped on the way shows up as a difference.
  const Json changed = {{"jpegQuality", 85},
                        {"pngQuality", 80},
                        {"gifColors", 128},
                        {"maxEdge", 2048},
                        {"keepMetadata", true},
                        {"keepFolders", true},
                        {"exportFolder", "/srv/导出"},
                        {"trashOriginals", true},
                        {"minSaving", 5},
                        {"outputFormat", "webp"},
                        {"webpQuality", 82},
                        {"avifQuality", 33},
                        {"language", "en"}};
  EXPECT_EQ(host.call("SaveSettings", Json::array({changed})), ok(changed));
  const client::Settings current = host.app->settings().current();
  EXPECT_EQ(current.exportFolder, "/srv/导出");
  EXPECT_TRUE(current.keepFolders);
  EXPECT_TRUE(current.trashOriginals);
  EXPECT_EQ(current.outputFormat, "webp");
  EXPECT_EQ(current.webpQuality, 82);
  EXPECT_EQ(current.language, "en");
  // A second store on the same path stands for the next start. It has to read equal settings and
  // an empty problem text from the file alone.
  EXPECT_EQ(SettingsStore(host.path).loaded(), (client::LoadedSettings{current, ""}));
}

// One refused argument list with the exact error expected. The title names the test case, so it
// has to be unique and made of characters a test name allows.
struct RefusedCase {
  std::string title;
  Json args;
  std::string error;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
  return out << c.title;
}

class RefusedSaves : public ::testing::TestWithParam<RefusedCase> {};

// A refused save changes nothing: not the file, not what the host works with.
TEST_P(RefusedSaves, ChangeNeitherTheFileNorTheSettingsInUse) {
  // 60 is valid but not the default of 70. Finding 60 after the refusal proves that the settings
  // in use still come from this file and were not reset.
  const std::string before = R"({"jpegQuality": 60})";
  SettingsHost host(before);
  EXPECT_EQ(host.call("SaveSettings", GetParam().args),
            (Json{{"ok", false}, {"error", GetParam().error}}));
  EXPECT_EQ(readText(host.path), before);
  EXPECT_EQ(host.app->settings().current().jpegQuality, 60);
  EXPECT_EQ(host.app->settings().current().keepFolders, false);
}

// Most cases put a valid keepFolders beside the bad value. If a save took over keys one by one
// until it met the bad one, keepFolders would become true and the check for false would fail. The
// last two pass an array and null where an object of settings is needed.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedSaves,
    ::testing::Values(
        RefusedCase{"outOfRange", Json::array({{{"keepFolders", true}, {"jpegQuality", 101}}}),
                    "保存设置失败: jpegQuality 应为 1 到 100 的整数"},
        RefusedCase{"wrongType", Json::array({{{"keepFolders", "yes"}}}),
                    "保存设置失败: keepFolders 应为 true 或 false"},
        RefusedCase{"relativeFolder",
                    Json::array({{{"keepFolders", true}, {"exportFolder", "下载"}}}),
                    "保存设置失败: exportFolder 应为绝对路径或空文本"},
        RefusedCase{"unknownFormat",
                    Json::array({{{"keepFolders", true}, {"outputFormat", "jpeg"}}}),
                    "保存设置失败: outputFormat 应为 keep、webp 或 avif"},
        RefusedCase{"unknownLanguage", Json::array({{{"keepFolders", true}, {"language", "fr"}}}),
                    "保存设置失败: language 应为 auto、zh 或 en"},
        RefusedCase{"notAnObject", Json::array({Json::array()}), "保存设置失败: 设置应为对象"},
        RefusedCase{"nothing", Json::array({nullptr}), "保存设置失败: 设置应为对象"}),
    [](const auto& c) { return c.param.title; });

TEST(SettingsMethods, AFileThatCannotBeWrittenFailsTheSaveWithTheReason) {
  SettingsHost host;
  // A plain file takes the name of the folder that the settings file needs, so creating the folder
  // fails whatever rights the test runs with.
  writeFile(host.config / "mqdz", "a file where the folder should be");
  const Json reply = host.call("SaveSettings", Json::array({{{"minSaving", 10}}}));
  // The slash binds tighter than the plus, so the path is joined first and then set into the
  // message. The system's own reason for ENOTDIR ends the text.
  EXPECT_EQ(reply, (Json{{"ok", false},
                         {"error", "保存设置失败: mkdir " + host.config / "mqdz" + ": " +
                                       std::strerror(ENOTDIR)}}));
  // The value in memory stays at the default of 0, since the new one never reached the disk.
  EXPECT_EQ(host.app->settings().current().minSaving, 0);
}

// The window switches its own texts only when a save changes the language it speaks: "auto"
// counts as the system's language.
TEST(SettingsMethods, ASaveThatChangesTheLanguageSwitchesTheWindow) {
  struct Case {
    Language system;
    const char* stored;
    const char* saved;
    std::vector<Language> switched;
  };
  // What counts is the language before and after, with "auto" replaced by the system's. Chinese
  // with "auto" to "en" goes from Chinese to English and switches once. Chinese with "zh" to
  // "auto" stays Chinese, so the stored text changes but the list of switches stays empty.
  const Case cases[] = {
      {Language::Chinese, "auto", "en", {Language::English}},
      {Language::Chinese, "en", "auto", {Language::Chinese}},
      {Language::English, "auto", "zh", {Language::Chinese}},
      {Language::English, "auto", "en", {}},
      {Language::Chinese, "zh", "auto", {}},
      {Language::Chinese, "auto", "auto", {}},
  };
  for (const Case& c : cases) {
    // A new host for each case starts with an empty list of switches, so the comparison below also
    // proves that loading the file alone switches nothing.
    SettingsHost host(Json{{"language", c.stored}}.dump(), c.system);
    EXPECT_EQ(host.call("LoadSettings")["result"]["systemLanguage"], languageCode(c.system));
    EXPECT_EQ(host.call("SaveSettings", Json::array({{{"language", c.saved}}}))["ok"], true);
    EXPECT_EQ(host.switched, c.switched) << c.stored << " -> " << c.saved;
  }
}

// A file with a language the program does not speak follows the system, like any bad key.
TEST(SettingsMethods, AnUnknownLanguageInTheFileFallsBackToAuto) {
  SettingsHost host(R"({"language": "de"})");
  EXPECT_EQ(host.call("LoadSettings"),
            ok({{"settings", kDefaults},
                {"problem", "设置文件有误，以下项已使用默认值：language"},
                {"systemLanguage", "zh"}}));
}

TEST(SettingsMethods, PickExportFolderAnswersTheChosenFolderOrNothing) {
  SettingsHost host;
  host.picked = std::string("/home/u/导出");
  EXPECT_EQ(host.call("PickExportFolder"), ok("/home/u/导出"));
  // Empty text is a successful answer and must not turn into an error; only a failing dialog gives
  // a reply with ok false.
  host.picked = std::string();
  EXPECT_EQ(host.call("PickExportFolder"), ok(""));
  host.picked = fail("打开文件夹对话框失败: cannot open display");
  EXPECT_EQ(host.call("PickExportFolder"),
            (Json{{"ok", false}, {"error", "打开文件夹对话框失败: cannot open display"}}));
}

}  // namespace
}  // namespace mqdz

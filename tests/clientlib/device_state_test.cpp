#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "clientlib/state.h"
#include "support/file_helpers.h"

namespace mqdz::client {
namespace {

using test::exists;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

const ClientConfig kConfig{"mqdz", "https://unused.example", "mqdz", "26.09.081007"};
const std::regex kNewId("device-[0-9a-f]{32}");

// Every test works in its own configuration folder.
class DeviceStateTest : public ::testing::Test {
 protected:
  DeviceStateTest() : xdg_("XDG_CONFIG_HOME", home_.path().c_str()) { ::umask(022); }

  std::string folder() const { return home_.file("mqdz"); }
  std::string stateFile() const { return home_.file("mqdz/auth_state.json"); }
  void writeState(const std::string& content) {
    ::mkdir(folder().c_str(), 0755);
    writeFile(stateFile(), content);
  }

  TempDir home_;
  ScopedEnv xdg_;
};

TEST_F(DeviceStateTest, MissingFileCreatesFolderAndFileWithANewId) {
  auto state = loadOrCreateDeviceState(kConfig);
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_TRUE(std::regex_match(state->deviceId, kNewId)) << state->deviceId;
  EXPECT_EQ(readFile(stateFile()), "{\n  \"deviceId\": \"" + state->deviceId + "\"\n}");
  EXPECT_EQ(test::modeOf(folder()), 0755u);
  EXPECT_EQ(test::modeOf(stateFile()), 0644u);
  EXPECT_FALSE(exists(stateFile() + ".bak"));
}

TEST_F(DeviceStateTest, BlankFileOrBlankIdGetsANewIdWithoutBackup) {
  for (const char* content :
       {"", "  \n\t", R"({"deviceId":"   "})", R"({"deviceId":null})", "null", R"({"other":1})"}) {
    writeState(content);
    auto state = loadOrCreateDeviceState(kConfig);
    ASSERT_TRUE(state.ok()) << content << ": " << state.error();
    EXPECT_TRUE(std::regex_match(state->deviceId, kNewId)) << content;
    EXPECT_EQ(readFile(stateFile()), "{\n  \"deviceId\": \"" + state->deviceId + "\"\n}")
        << content;
    EXPECT_FALSE(exists(stateFile() + ".bak")) << content;
  }
}

TEST_F(DeviceStateTest, DamagedFileIsKeptAsBakAndReplaced) {
  for (const char* content :
       {"{not json", R"({"deviceId": 7})", "[\"device-1\"]", "\"device-1\""}) {
    writeState(content);
    auto state = loadOrCreateDeviceState(kConfig);
    ASSERT_TRUE(state.ok()) << content << ": " << state.error();
    EXPECT_TRUE(std::regex_match(state->deviceId, kNewId)) << content;
    EXPECT_EQ(readFile(stateFile() + ".bak"), content);
    EXPECT_EQ(test::modeOf(stateFile() + ".bak"), 0644u);
    EXPECT_EQ(readFile(stateFile()), "{\n  \"deviceId\": \"" + state->deviceId + "\"\n}");
  }
}

TEST_F(DeviceStateTest, StoredIdIsReturnedAsStoredAndTheFileLeftAlone) {
  const std::string content = R"({"DEVICEID":" device-kept ","extra":true})";
  writeState(content);
  auto state = loadOrCreateDeviceState(kConfig);
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(state->deviceId, " device-kept ");
  EXPECT_EQ(readFile(stateFile()), content);
}

TEST_F(DeviceStateTest, TwoCallsGiveTheSameId) {
  auto first = loadOrCreateDeviceState(kConfig);
  auto second = loadOrCreateDeviceState(kConfig);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->deviceId, second->deviceId);
}

TEST_F(DeviceStateTest, SaveWritesOverTheFile) {
  ASSERT_TRUE(saveDeviceState(kConfig, DeviceState{"device-a"}).ok());
  ASSERT_TRUE(saveDeviceState(kConfig, DeviceState{"b"}).ok());
  EXPECT_EQ(readFile(stateFile()), "{\n  \"deviceId\": \"b\"\n}");
}

TEST_F(DeviceStateTest, FailuresCarryTheirMessages) {
  // The configuration folder's place is taken by a file.
  {
    writeFile(home_.file("plain-file"), "x");
    ScopedEnv xdg("XDG_CONFIG_HOME", home_.file("plain-file").c_str());
    auto state = loadOrCreateDeviceState(kConfig);
    ASSERT_FALSE(state.ok());
    // The first element in the way is named, as mkdir -p would.
    EXPECT_EQ(state.error(),
              "创建配置目录失败: mkdir " + home_.file("plain-file") + ": Not a directory");
  }
  // The state file is a folder.
  {
    ::mkdir(folder().c_str(), 0755);
    ::mkdir(stateFile().c_str(), 0755);
    auto state = loadOrCreateDeviceState(kConfig);
    ASSERT_FALSE(state.ok());
    EXPECT_EQ(state.error(), "读取设备状态文件失败: read " + stateFile() + ": Is a directory");
    ::rmdir(stateFile().c_str());
  }
  // A record that is no valid UTF-8 cannot be encoded.
  {
    auto saved = saveDeviceState(kConfig, DeviceState{"device-\xff"});
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().starts_with("编码设备状态失败: ")) << saved.error();
    EXPECT_FALSE(exists(stateFile()));
  }
}

TEST(UserConfigDir, FollowsXdgThenHome) {
  TempDir home;
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;  // empty: failure
  };
  const Case cases[] = {
      {"/srv/config", home.path().c_str(), "/srv/config"},
      {nullptr, home.path().c_str(), home.path() + "/.config"},
      {"", home.path().c_str(), home.path() + "/.config"},
      {"relative/dir", home.path().c_str(), home.path() + "/.config"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv homeVar("HOME", c.home);
    auto dir = userConfigDir();
    if (c.expected.empty()) {
      ASSERT_FALSE(dir.ok());
      EXPECT_EQ(dir.error(), "读取系统配置目录失败: 未设置 $XDG_CONFIG_HOME 或 $HOME");
    } else {
      ASSERT_TRUE(dir.ok()) << dir.error();
      EXPECT_EQ(*dir, c.expected);
    }
  }
}

TEST(UserConfigDir, HomeFallbackHoldsTheStateFile) {
  TempDir home;
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv homeVar("HOME", home.path().c_str());
  auto path = deviceStatePath(kConfig);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, home.path() + "/.config/mqdz/auth_state.json");
  EXPECT_TRUE(exists(home.path() + "/.config/mqdz"));
}

TEST(NewDeviceId, IsRandomHex) {
  std::string a = newDeviceId();
  std::string b = newDeviceId();
  EXPECT_TRUE(std::regex_match(a, kNewId)) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace mqdz::client

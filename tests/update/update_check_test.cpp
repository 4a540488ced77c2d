/*
 * Checks how the client asks the service for an update and what it makes of the reply. A local
 * HTTP server pins down the exact request and the tolerant reading of replies; the real service,
 * filled through its own publish command, then shows which release is offered to which version.
 * Every check loads or creates a device state first, so the fixture points the configuration
 * folder at a temporary one.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include "clientlib/state.h"
#include "support/file_helpers.h"
#include "support/local_server.h"
#include "support/service_process.h"

namespace mqdz::update {
namespace {

using test::LocalServer;
using test::ScopedEnv;
using test::TempDir;

// The version goes in as given, blanks included, which lets tests show where it is trimmed and
// where it is not.
client::APIClient clientFor(const std::string& url, const std::string& version) {
  return client::APIClient{client::ClientConfig{"mqdz", url, "mqdz", version}};
}

TEST(ResolveChannel, OnlyATrailingLowerCaseRcIsBeta) {
  struct Case {
    const char* version;
    const char* channel;
  };
  // Surrounding blanks, the wide U+3000 space among them, are removed before the ending is
  // compared. The ending includes the hyphen, so "rc" alone is stable while "-rc" is beta.
  const Case cases[] = {
      {"26.09.081007", "stable"},
      {"2.0.0-rc", "beta"},
      {"2.0.0-rc ", "beta"},
      {"\u30002.0.0-rc\n", "beta"},
      {"2.0.0-RC", "stable"},
      {"rc", "stable"},
      {"-rc", "beta"},
      {"2.0.0-rc1", "stable"},
      {"", "stable"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveChannel(c.version), c.channel) << c.version;
}

// The manifest and its signature stay with the host, which checks them.
TEST(UpdateCheckResult, GoesToTheViewsWithAllKeysInOrderButTheManifest) {
  // The last two values, the manifest and its signature, are filled in so that their absence from
  // the JSON means something.
  UpdateCheckResult result{true, "2.0", false, "notes",     "https://x/p.zip",
                           "ab", "t",   "m",   "{\"a\":1}", "sig"};
  EXPECT_EQ(toJson(result).dump(),
            R"({"hasUpdate":true,"latestVersion":"2.0","forceUpdate":false,"changelog":"notes",)"
            R"("downloadUrl":"https://x/p.zip","sha256":"ab","publishedAt":"t","message":"m"})");
}

TEST(RunningArch, NamesThisBuildLikeGo) {
#if defined(__x86_64__)
  EXPECT_EQ(runningArch(), "amd64");
#elif defined(__aarch64__)
  EXPECT_EQ(runningArch(), "arm64");
#endif
  EXPECT_EQ(runningPlatform(), "linux");
}

class CheckTest : public ::testing::Test {
 protected:
  // config_ is declared before xdg_, so the folder exists when its path is read here.
  CheckTest() : xdg_("XDG_CONFIG_HOME", config_.path().c_str()) {}
  TempDir config_;
  ScopedEnv xdg_;
};

TEST_F(CheckTest, SendsTheDeviceAndBuildAndTrimsTheReply) {
  std::string body;
  LocalServer server([&](httplib::Server& s) {
    s.Post("/api/v1/client/update/check", [&](const httplib::Request& q, httplib::Response& r) {
      // Written on the server's thread and read by the test only after the reply has come back.
      body = q.body;
      r.set_content(
          R"({"hasUpdate":true,"latestVersion":"  2.1.0 ","FORCEUPDATE":true,)"
          R"("changelog":"\n 第一行\n第二行 \n","downloadUrl":" https://x/p.zip ",)"
          R"("sha256":"\tAB12 ","publishedAt":" 2026-09-08T10:07:00Z ","message":"　请更新　",)"
          R"("unknown":[1]})",
          "application/json");
    });
  });
  // The slash at the end of the address must not double the one in the request path, or the
  // handler above would not match. The blanks around the version are sent unchanged, yet the
  // channel still comes out as beta.
  auto client = clientFor(server.url() + "/", " 2.0.0-rc ");
  // The reply shows what is tolerated: FORCEUPDATE matches despite its case, the unknown key is
  // skipped, and blanks are cut at both ends while the line break inside the changelog stays.
  auto result = checkAppUpdate(client);
  ASSERT_TRUE(result.ok()) << result.error();

  // Loading the state again returns the stored device, so a matching deviceId shows that the check
  // saved the one it sent.
  auto device = client::loadOrCreateDeviceState(client.config);
  ASSERT_TRUE(device.ok());
  EXPECT_EQ(body, R"({"deviceId":")" + device->deviceId +
                      R"(","productCode":"mqdz","currentVersion":" 2.0.0-rc ",)"
                      R"("lastSeenPublishedAt":"","platform":"linux","arch":")" +
                      runningArch() + R"(","channel":"beta"})");
  EXPECT_TRUE(result->hasUpdate);
  EXPECT_TRUE(result->forceUpdate);
  EXPECT_EQ(result->latestVersion, "2.1.0");
  EXPECT_EQ(result->changelog, "第一行\n第二行");
  EXPECT_EQ(result->downloadURL, "https://x/p.zip");
  EXPECT_EQ(result->sha256, "AB12");
  EXPECT_EQ(result->publishedAt, "2026-09-08T10:07:00Z");
  EXPECT_EQ(result->message, "请更新");
}

TEST_F(CheckTest, EmptyReplyMeansNoUpdateAndErrorsPassUnchanged) {
  LocalServer server([](httplib::Server& s) {
    s.Post("/ok/api/v1/client/update/check",
           [](const httplib::Request&, httplib::Response& r) { r.status = 200; });
    s.Post("/refused/api/v1/client/update/check",
           [](const httplib::Request&, httplib::Response& r) {
             r.status = 403;
             r.set_content(R"({"msg":"设备已被停用"})", "application/json");
           });
  });
  // A 200 with an empty body gives a result with its default values, not a parse error.
  auto none = checkAppUpdate(clientFor(server.url() + "/ok", "26.09.081007"));
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->hasUpdate);
  EXPECT_EQ(none->latestVersion, "");

  // The msg field of a refused request becomes the whole error text, with no prefix in front.
  auto refused = checkAppUpdate(clientFor(server.url() + "/refused", "26.09.081007"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "设备已被停用");
}

TEST_F(CheckTest, DeviceStateFailureComesFirst) {
  // With both variables unset there is no configuration folder to find. The address would fail as
  // well, so the text shows which step runs first.
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  auto result = checkAppUpdate(clientFor("http://127.0.0.1:1", "26.09.081007"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "读取设备状态失败: 读取系统配置目录失败: 未设置 $XDG_CONFIG_HOME 或 $HOME");
}

// Releases published with the service's own command, then offered by its check.
TEST_F(CheckTest, TheServiceOffersTheNewestReleaseOfTheChannel) {
  TempDir data;
  test::writeFile(data.file("pkg.zip"), "package");
  struct Published {
    const char* version;
    const char* channel;
    bool force;
    const char* arch;
  };
  // The table below keeps pointers into this string, so it has to live as long as the table.
  const std::string arch = runningArch();
  // The release for another architecture has the highest version of all; if the architecture were
  // ignored, it would be offered in the stable cases.
  const Published releases[] = {
      {"26.09.200000", "stable", true, arch.c_str()},
      {"26.10.010900", "stable", false, arch.c_str()},
      {"26.11.010000-rc", "beta", false, arch.c_str()},
      {"27.01.010000", "stable", false, "some-other-arch"},
  };
  for (const auto& r : releases) {
    std::vector<std::string> args{
        "publish",           "--unsigned",       "--db",      data.file("db.sqlite"),
        "--files",           data.file("files"), "--version", r.version,
        "--channel",         r.channel,          "--arch",    r.arch,
        data.file("pkg.zip")};
    if (r.force) args.push_back("--force");
    auto published = test::runService(args);
    ASSERT_EQ(published.exitStatus, 0) << r.version << ": " << published.err;
  }
  // Started after publishing, on the same database and files folder.
  test::ServiceProcess service(data.file("db.sqlite"), data.file("files"));

  struct Case {
    const char* current;
    bool hasUpdate;
    const char* latest;
    bool force;
  };
  // The forced release 26.09.200000 lies between 26.09.081007 and the newest one, so the offer is
  // forced although 26.10.010900 itself is not. From 26.09.300000 it is already behind, and the
  // force is gone. The beta case from 26.09.081007-rc is forced by that same stable release, so
  // beta clients count stable releases too.
  const Case cases[] = {
      {"26.09.081007", true, "26.10.010900", true},  // a skipped forced release still forces
      {"26.09.300000", true, "26.10.010900", false},
      {"26.10.010900", false, "", false},
      {"26.12.010000", false, "", false},
      {"26.09.081007-rc", true, "26.11.010000-rc", true},
      {"26.11.010000-rc", false, "", false},
      {"26.10.010900-rc", true, "26.11.010000-rc", false},
  };
  for (const auto& c : cases) {
    auto result = checkAppUpdate(clientFor(service.url(), c.current));
    ASSERT_TRUE(result.ok()) << c.current << ": " << result.error();
    EXPECT_EQ(result->hasUpdate, c.hasUpdate) << c.current;
    EXPECT_EQ(result->latestVersion, c.latest) << c.current;
    EXPECT_EQ(result->forceUpdate, c.force) << c.current;
    if (c.hasUpdate) {
      // All releases were published from one pkg.zip, so the address is the same in each offer.
      EXPECT_EQ(result->downloadURL, service.url() + "/files/pkg.zip") << c.current;
      EXPECT_EQ(result->sha256.size(), 64u) << c.current;
      EXPECT_FALSE(result->publishedAt.empty()) << c.current;
    }
  }
}

}  // namespace
}  // namespace mqdz::update

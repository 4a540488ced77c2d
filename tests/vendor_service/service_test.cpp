/*
 * Runs the service binary as a real process and checks what it answers, stores, prints and logs.
 * One-shot commands such as publish and wishes go through runService, while a ServiceProcess keeps
 * serving, and the two share state through the same database file and files folder in a TempDir.
 * Requests go through the client library where its reading of a reply matters, and through plain
 * httplib where the status code or headers do. Fixture tests start with a fresh server and folder,
 * so they do not depend on one another.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "clientlib/api_client.h"
#include "vendor_service/publish.h"
#include "vendor_service/request_window.h"
#include "support/file_helpers.h"
#include "support/service_process.h"
#include "update/download.h"
#include "update/package_manifest.h"
#include "update/sha256_file.h"
#include "update/update_check.h"

namespace mqdz::service {
namespace {

using test::runService;
using test::TempDir;

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : service_(data_.file("db.sqlite"), data_.file("files")) {}
  client::APIClient client() const {
    return client::APIClient{client::ClientConfig{"mqdz", service_.url(), "mqdz", "1.0"}};
  }
  // Must stay above service_: members are built in declaration order and the constructor takes
  // both paths from data_. Destruction runs in reverse, so the server is stopped and waited for
  // before its folder object goes away.
  TempDir data_;
  test::ServiceProcess service_;
};

// The refusal text has to survive the whole trip: requestJSON hands back the service's reason as
// result.error(), compared word for word.
TEST_F(ServiceTest, RequestsAreValidatedWithReasons) {
  struct Case {
    const char* path;
    std::string body;
    const char* error;
  };
  // Exactly ten characters, the minimum, so rows using it fail for some other reason. Characters
  // are counted, not bytes: the nine-character row below is 27 bytes of UTF-8 and is still too
  // short.
  const std::string feature = "\"feature\":\"一二三四五六七八九十\"";
  // Leaves out deviceId, productCode and channel so that rows can add, empty or omit them around
  // it. It has no comma at either end; the rows supply those.
  const std::string check =
      R"("currentVersion":"1.0","lastSeenPublishedAt":"","platform":"linux","arch":"amd64")";
  // An empty deviceId is reported in the same words as an absent one, and a number where text
  // belongs gets a message of its own. The long feature has 2001 letters, one past the limit.
  const Case cases[] = {
      {"/api/v1/wish/submit", "[1,2]", "请求内容不是有效的 JSON 对象"},
      {"/api/v1/wish/submit", "{\"productCode\":\"mqdz\"," + feature + "}", "缺少字段 deviceId"},
      {"/api/v1/wish/submit", "{\"deviceId\":\"d\",\"productCode\":\"other\"," + feature + "}",
       "未知的产品: other"},
      {"/api/v1/wish/submit",
       R"({"deviceId":"d","productCode":"mqdz","feature":"一二三四五六七八九"})",
       "期望功能至少需要10个字"},
      {"/api/v1/wish/submit",
       R"({"deviceId":"d","productCode":"mqdz","feature":")" + std::string(2001, 'a') + "\"}",
       "期望功能不能超过2000个字"},
      {"/api/v1/wish/submit",
       "{\"deviceId\":\"d\",\"productCode\":\"mqdz\"," + feature +
           ",\"phone\":\"138-0000-0000-0000-0000\"}",
       "联系电话格式不正确"},
      {"/api/v1/wish/submit",
       "{\"deviceId\":\"d\",\"productCode\":\"mqdz\"," + feature + ",\"phone\":5}",
       "字段 phone 应为文本"},
      {"/api/v1/client/update/check", R"({"deviceId":"d","productCode":"mqdz",)" + check + "}",
       "缺少字段 channel"},
      {"/api/v1/client/update/check",
       R"({"deviceId":"d","productCode":"mqdz",)" + check + R"(,"channel":"nightly"})",
       "未知的更新通道: nightly"},
      {"/api/v1/client/update/check",
       R"({"deviceId":"","productCode":"mqdz",)" + check + R"(,"channel":"stable"})",
       "缺少字段 deviceId"},
  };
  for (const auto& c : cases) {
    // The body is parsed here before it is sent, and parse throws on malformed text. That is why
    // the row for a non-object holds a valid array instead of broken JSON.
    auto result = client::requestJSON(client(), "POST", c.path,
                                      nlohmann::ordered_json::parse(c.body), std::nullopt);
    ASSERT_FALSE(result.ok()) << c.body;
    EXPECT_EQ(result.error(), c.error) << c.body;
  }
  // Reads the database the server is still using. Empty output means that none of the refused
  // wishes left a row behind.
  auto listed = runService({"wishes", "--db", data_.file("db.sqlite")});
  EXPECT_EQ(listed.exitStatus, 0);
  EXPECT_EQ(listed.out, "");
}

TEST_F(ServiceTest, PublishedFilesAreServedWithTheirLength) {
  std::string content(300000, '\0');
  // The pattern repeats every 251 bytes, which does not line up with power-of-two buffers: offset
  // 4096 holds 80 where offset 0 holds 0, so a dropped or repeated block shows up. It also
  // contains zero bytes, which would cut short anything treating the file as C text.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  test::writeFile(data_.file("pkg.zip"), content);
  // The server is already running, so this also shows that a release published later is served
  // without a restart.
  auto published = runService({"publish", "--unsigned", "--db", data_.file("db.sqlite"), "--files",
                               data_.file("files"), "--version", "2.0", data_.file("pkg.zip")});
  ASSERT_EQ(published.exitStatus, 0) << published.err;
  auto summary = nlohmann::json::parse(published.out);
  EXPECT_EQ(summary["sha256"], update::sha256FileHex(data_.file("pkg.zip")).value());
  EXPECT_EQ(summary["packageFile"], "pkg.zip");
  // No --channel was passed, so this pins the default.
  EXPECT_EQ(summary["channel"], "stable");

  TempDir downloads;
  // Keeps the total from the latest progress call. It starts at 0, so the final comparison with
  // 300000 fails if no length was reported.
  std::int64_t declared = 0;
  auto fetched =
      update::downloadUpdateFile(service_.url() + "/files/pkg.zip", downloads.path(),
                                 [&](std::int64_t, std::int64_t total) { declared = total; });
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(test::readFile(*fetched), content);
  EXPECT_EQ(declared, static_cast<std::int64_t>(content.size()));
}

// A key given to publish signs the package's manifest; the offer carries both, which the
// matching public key verifies for that package only.
TEST_F(ServiceTest, APackagePublishedWithAKeyIsOfferedWithItsSignature) {
  const std::string keys = std::string(MQDZ_FIXTURES) + "/update_signing/";
  test::writeFile(data_.file("pkg.zip"), "signed package");
  test::writeFile(data_.file("other.zip"), "another package");
  // --platform is left to its default while the check below asks for the running platform, so the
  // offer depends on the two agreeing.
  auto published =
      runService({"publish", "--db", data_.file("db.sqlite"), "--files", data_.file("files"),
                  "--version", "2.0", "--arch", update::runningArch(), "--key",
                  keys + "test_signing_key.pem", data_.file("pkg.zip")});
  ASSERT_EQ(published.exitStatus, 0) << published.err;

  // Hides the fixture's client() for the rest of this test. The client:: prefix still finds the
  // namespace, because lookup before :: ignores variables and functions.
  client::APIClient client{client::ClientConfig{"mqdz", service_.url(), "mqdz", "1.0"}};
  auto offer =
      update::sendUpdateCheck(client, "device", update::runningPlatform(), update::runningArch());
  ASSERT_TRUE(offer.ok()) << offer.error();
  ASSERT_TRUE(offer->hasUpdate);
  EXPECT_EQ(offer->signature, nlohmann::json::parse(published.out)["signature"]);
  const std::string hash = update::sha256FileHex(data_.file("pkg.zip")).value();
  // Rebuilds the manifest from its parts and compares the text exactly, since a signature covers
  // bytes: a changed field order or separator would stop it verifying.
  EXPECT_EQ(offer->manifest, update::manifestText({"mqdz", "2.0", update::runningPlatform(),
                                                   update::runningArch(), hash}));
  const std::string publicKey = test::readFile(keys + "test_signing_key.pub");
  auto manifest = update::verifyManifest({offer->manifest, offer->signature}, publicKey, hash);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version, "2.0");
  // Manifest, signature and public key are the same as in the successful call; just the hash
  // differs. The refusal therefore comes from comparing the package, not from the key.
  auto other = update::verifyManifest({offer->manifest, offer->signature}, publicKey,
                                      update::sha256FileHex(data_.file("other.zip")).value());
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "签名清单与更新包不符");

  // Passes the public half of the pair where a private key is required. The package itself is
  // fine, so the key file is what gets refused.
  auto badKey = runService({"publish", "--db", data_.file("db.sqlite"), "--files",
                            data_.file("files"), "--version", "3.0", "--key",
                            keys + "test_signing_key.pub", data_.file("other.zip")});
  EXPECT_EQ(badKey.exitStatus, 1);
  EXPECT_NE(badKey.err.find("私钥文件不是 Ed25519 私钥"), std::string::npos) << badKey.err;
}

TEST(ServicePublish, RefusesWhatWouldBreakOlderReleases) {
  TempDir data;
  test::writeFile(data.file("pkg.zip"), "first");
  // Kept in one variable so that the repeated runs differ in nothing but the contents of pkg.zip.
  std::vector<std::string> publish{
      "publish",          "--unsigned", "--db", data.file("db.sqlite"), "--files",
      data.file("files"), "--version",  "1.0",  data.file("pkg.zip")};
  ASSERT_EQ(runService(publish).exitStatus, 0);
  // Publishing the same bytes again is fine; other bytes under that name are not.
  EXPECT_EQ(runService(publish).exitStatus, 0);
  test::writeFile(data.file("pkg.zip"), "second");
  auto replaced = runService(publish);
  EXPECT_EQ(replaced.exitStatus, 1);
  EXPECT_EQ(replaced.err,
            "mqdz-service: 文件已存在且内容不同: " + data.file("files/pkg.zip") + "\n");
  // The refused run must leave the stored copy as it was, because an earlier release still points
  // at that name and hash.
  EXPECT_EQ(test::readFile(data.file("files/pkg.zip")), "first");

  auto missing = runService({"publish", "--unsigned", "--db", data.file("db.sqlite"), "--files",
                             data.file("files"), "--version", "1.1", data.file("none.zip")});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err, "mqdz-service: 打开文件失败: open " + data.file("none.zip") +
                             ": No such file or directory\n");

  // pkg.zip now holds "second", which would also clash with the stored file. Expecting the channel
  // message shows that the channel is judged before the clash.
  auto badChannel = runService({"publish", "--unsigned", "--db", data.file("db.sqlite"), "--files",
                                data.file("files"), "--version", "1.1", "--channel", "nightly",
                                data.file("pkg.zip")});
  EXPECT_EQ(badChannel.exitStatus, 1);
  EXPECT_EQ(badChannel.err, "mqdz-service: 未知的更新通道: nightly\n");

  // With --url the release points elsewhere and nothing is copied, so the same clashing pkg.zip is
  // accepted. The address is recorded as given, and the folder still lists one file.
  auto elsewhere = runService({"publish", "--unsigned", "--db", data.file("db.sqlite"), "--files",
                               data.file("files"), "--version", "1.2", "--url",
                               "https://cdn.example/pkg-1.2.zip", data.file("pkg.zip")});
  ASSERT_EQ(elsewhere.exitStatus, 0) << elsewhere.err;
  EXPECT_EQ(nlohmann::json::parse(elsewhere.out)["packageFile"], "https://cdn.example/pkg-1.2.zip");
  EXPECT_EQ(test::listFolder(data.file("files")), std::vector<std::string>{"pkg.zip"});
}

// Every field a client sends has a bound; past it the request gets 400 and a reason, and
// nothing is stored. At the bound it is accepted.
TEST_F(ServiceTest, EveryFieldIsBounded) {
  const std::string feature = "一二三四五六七八九十";
  // These two builders fill in a complete body, so a row can push one field past its bound while
  // the others stay acceptable.
  auto wish = [&](std::string deviceId, std::string product, std::string wished,
                  std::string phone) {
    return nlohmann::ordered_json{
        {"deviceId", deviceId}, {"productCode", product}, {"feature", wished}, {"phone", phone}};
  };
  auto check = [&](std::string deviceId, std::string version, std::string platform,
                   std::string seen) {
    return nlohmann::ordered_json{{"deviceId", deviceId},      {"productCode", "mqdz"},
                                  {"currentVersion", version}, {"lastSeenPublishedAt", seen},
                                  {"platform", platform},      {"arch", "amd64"},
                                  {"channel", "stable"}};
  };
  // Rows that test another field use this as their deviceId, so the longest accepted length is
  // exercised along the way.
  const std::string id64(64, 'd');
  const std::string id65(65, 'd');
  struct Case {
    const char* path;
    nlohmann::ordered_json body;
    int status;
    std::string msg;
  };
  // Two limits are layered for feature and phone, the general one first. A feature of 4001 letters
  // hits the field bound of 4000; 2001 passes that and fails the rule of 2000; 2000 is stored.
  // Likewise a phone of 65 digits is too long as a field, while 21 digits fail as a phone number.
  // The rows also share one address's allowance per minute, so a table longer than
  // kRequestsPerMinute would start to get 429.
  const std::vector<Case> cases = {
      {"/api/v1/wish/submit", wish(id65, "mqdz", feature, ""), 400,
       "字段 deviceId 不能超过 64 个字符"},
      {"/api/v1/wish/submit", wish(id64, std::string(65, 'm'), feature, ""), 400,
       "字段 productCode 不能超过 64 个字符"},
      {"/api/v1/wish/submit", wish(id64, "mqdz", std::string(4001, 'w'), ""), 400,
       "字段 feature 不能超过 4000 个字符"},
      {"/api/v1/wish/submit", wish(id64, "mqdz", std::string(2001, 'w'), ""), 400,
       "期望功能不能超过2000个字"},
      {"/api/v1/wish/submit", wish(id64, "mqdz", feature, std::string(21, '1')), 400,
       "联系电话格式不正确"},
      {"/api/v1/wish/submit", wish(id64, "mqdz", feature, std::string(65, '1')), 400,
       "字段 phone 不能超过 64 个字符"},
      {"/api/v1/wish/submit", wish(id64, "mqdz", std::string(2000, 'w'), ""), 200, "提交成功"},
      {"/api/v1/client/update/check", check(id65, "1.0", "linux", ""), 400,
       "字段 deviceId 不能超过 64 个字符"},
      {"/api/v1/client/update/check", check(id64, std::string(65, '1'), "linux", ""), 400,
       "字段 currentVersion 不能超过 64 个字符"},
      {"/api/v1/client/update/check", check(id64, "1.0", std::string(65, 'l'), ""), 400,
       "字段 platform 不能超过 64 个字符"},
      {"/api/v1/client/update/check", check(id64, "1.0", "linux", std::string(65, 't')), 400,
       "字段 lastSeenPublishedAt 不能超过 64 个字符"},
      {"/api/v1/client/update/check", check(id64, "1.0", "linux", ""), 200, ""},
  };
  httplib::Client http("127.0.0.1", service_.port());
  for (const auto& c : cases) {
    auto reply = http.Post(c.path, c.body.dump(), "application/json");
    ASSERT_TRUE(reply) << c.body.dump();
    EXPECT_EQ(reply->status, c.status) << c.body.dump().substr(0, 200);
    auto json = nlohmann::json::parse(reply->body);
    // A row with an empty msg checks the status alone.
    if (!c.msg.empty()) {
      EXPECT_EQ(json.value("msg", ""), c.msg) << c.body.dump().substr(0, 200);
    }
  }
  auto listed = runService({"wishes", "--db", data_.file("db.sqlite")});
  ASSERT_EQ(listed.exitStatus, 0);
  // One line break means one stored wish, the row with 2000 letters. A second line would also make
  // the parse below throw, as it accepts a single JSON value.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1) << listed.out;
  EXPECT_EQ(nlohmann::json::parse(listed.out)["deviceId"], id64);
}

TEST_F(ServiceTest, AnAddressPastItsRequestsPerMinuteIsRefused) {
  httplib::Client http("127.0.0.1", service_.port());
  // Uses up the allowance with requests that end in 404, so failed lookups count too. The loop has
  // to finish within a minute, or the earliest requests would leave the window and the next one
  // would be admitted.
  for (std::size_t i = 0; i < kRequestsPerMinute; ++i) {
    auto reply = http.Get("/files/none");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 404) << "request " << i;
  }
  // This body lacks deviceId and would normally earn a 400. Getting 429 shows that the limit is
  // applied before validation, and across paths.
  auto refused = http.Post("/api/v1/wish/submit", "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(nlohmann::json::parse(refused->body)["msg"], "请求过于频繁，请稍后再试");
  // The client's own reading of it.
  auto check = update::sendUpdateCheck(client(), "device", "linux", "amd64");
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.error(), "请求过于频繁，请稍后再试");
}

// Package addresses come from --public-url, whatever Host the client names.
TEST_F(ServiceTest, DownloadAddressesIgnoreTheHostHeader) {
  test::writeFile(data_.file("pkg.zip"), "package");
  // Platform and architecture are spelled out to match the request body below, so the result does
  // not depend on the machine running the test.
  ASSERT_EQ(runService({"publish", "--unsigned", "--db", data_.file("db.sqlite"), "--files",
                        data_.file("files"), "--version", "2.0", "--platform", "linux", "--arch",
                        "amd64", data_.file("pkg.zip")})
                .exitStatus,
            0);
  httplib::Client http("127.0.0.1", service_.port());
  const nlohmann::ordered_json body{{"deviceId", "d"},         {"productCode", "mqdz"},
                                    {"currentVersion", "1.0"}, {"lastSeenPublishedAt", ""},
                                    {"platform", "linux"},     {"arch", "amd64"},
                                    {"channel", "stable"}};
  auto reply = http.Post("/api/v1/client/update/check", {{"Host", "evil.example"}}, body.dump(),
                         "application/json");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_EQ(nlohmann::json::parse(reply->body)["downloadUrl"], service_.url() + "/files/pkg.zip");
}

// A line break in a request path cannot start a forged line in the service's log.
TEST(ServiceLog, ControlBytesInPathsAreEscaped) {
  TempDir data;
  // Started here instead of through the fixture because the third argument is needed to send the
  // request log to a file.
  test::ServiceProcess service(data.file("db.sqlite"), data.file("files"), data.file("log"));
  httplib::Client http("127.0.0.1", service.port());
  // Once decoded, this holds a line feed, a carriage return, an escape byte and a backslash.
  // Written raw, the log would gain a second line reading like an accepted wish with status 200.
  auto reply = http.Get("/files/a%0aPOST%20/api/v1/wish/submit%20200%0d%1b%5c");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
  // The line is written once the reply is sent; wait for it to appear.
  std::string log;
  // Polls for up to 60 seconds (6000 times 10 ms). Waiting for the final line break, not just for
  // some text, avoids comparing a half-written line.
  for (int i = 0; i < 6000 && !log.ends_with("\n"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = test::readFile(data.file("log"));
  }
  // The backslash is escaped as well, so a path containing a literal \x0a cannot be mistaken for
  // an escaped line feed.
  EXPECT_EQ(log, "GET /files/a\\x0aPOST /api/v1/wish/submit 200\\x0d\\x1b\\x5c 404\n");
}

TEST(ServiceCommand, ServingNeedsItsPublicAddress) {
  TempDir data;
  // Covers an absent address and one without a scheme. The first list names its type because the
  // loop's element type is deduced from it; the second converts to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"serve", "--db", data.file("db"), "--files", data.file("f")},
        {"serve", "--db", data.file("db"), "--files", data.file("f"), "--public-url",
         "127.0.0.1:8080"}}) {
    auto result = runService(args);
    // Status 2 marks wrong usage, as opposed to the 1 that a failed publish gives.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(result.err.starts_with(
        "mqdz-service: 需要 --public-url（本服务对外的 http:// 或 https:// 地址）\nusage:"))
        << result.err;
  }
}

TEST(ServicePublish, AnUnsignedReleaseNeedsToBeAskedFor) {
  TempDir data;
  test::writeFile(data.file("pkg.zip"), "package");
  // Stops before the package path so that each variant can add its flags and then the file, which
  // comes last.
  const std::vector<std::string> base{
      "publish", "--db", data.file("db.sqlite"), "--files", data.file("files"), "--version", "2.0"};
  auto plain = base;
  plain.push_back(data.file("pkg.zip"));
  auto refused = runService(plain);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, std::string("mqdz-service: ") + kNeedsKey + "\n");
  // Asking for both is refused even though the key is a good one: the two flags contradict each
  // other.
  auto both = base;
  both.insert(both.end(), {"--unsigned", "--key",
                           std::string(MQDZ_FIXTURES) + "/update_signing/test_signing_key.pem",
                           data.file("pkg.zip")});
  EXPECT_EQ(runService(both).exitStatus, 1);
  // Checked after both refusals, so neither of them may have copied the package.
  EXPECT_FALSE(test::exists(data.file("files/pkg.zip")));

  auto unsignedOne = base;
  unsignedOne.insert(unsignedOne.end(), {"--unsigned", data.file("pkg.zip")});
  auto published = runService(unsignedOne);
  ASSERT_EQ(published.exitStatus, 0) << published.err;
  auto summary = nlohmann::json::parse(published.out);
  // An unsigned release still reports both keys, with empty text instead of leaving them out.
  EXPECT_EQ(summary["signature"], "");
  EXPECT_EQ(summary["manifest"], "");
}

TEST(ServiceCommand, UnknownUseIsAUsageError) {
  // In order: no command, an unknown command, an option without its value, and an unknown option.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"dance"}, {"serve", "--db"}, {"wishes", "--nope", "x"}}) {
    auto result = runService(args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace mqdz::service

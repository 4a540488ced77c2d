#include <gtest/gtest.h>

#include "clientlib/api_client.h"
#include "support/file_helpers.h"
#include "support/service_process.h"
#include "update/download.h"
#include "update/package_signature.h"
#include "update/sha256_file.h"
#include "update/update_check.h"
#include "vendor_service/version_order.h"

namespace mqdz::service {
namespace {

using test::runService;
using test::TempDir;

TEST(CompareVersions, OrdersStampsReleasesAndCandidates) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"26.09.081007", "26.09.081007", 0},
      {"26.09.081007", "26.09.091200", -1},
      {"26.10.010000", "26.09.300000", 1},
      {"26.09.08.1007", "26.09.081007", -1},  // the start-time fallback is older than stamps
      {"2.0.0-rc", "2.0.0", -1},
      {"2.0.0-rc", "1.9.9", 1},
      {"2.0", "2.0.0", 0},
      {"2.10", "2.9", 1},
      {"02.1", "2.1", 0},
      {"1.0.0-rc", "1.0.0-beta", 1},
      {"1.a", "1.b", -1},
      {"", "0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : service_(data_.file("db.sqlite"), data_.file("files")) {}
  client::APIClient client() const {
    return client::APIClient{client::ClientConfig{"mqdz", service_.url(), "mqdz", "1.0"}};
  }
  TempDir data_;
  test::ServiceProcess service_;
};

TEST_F(ServiceTest, RequestsAreValidatedWithReasons) {
  struct Case {
    const char* path;
    std::string body;
    const char* error;
  };
  const std::string feature = "\"feature\":\"一二三四五六七八九十\"";
  const std::string check =
      R"("currentVersion":"1.0","lastSeenPublishedAt":"","platform":"linux","arch":"amd64")";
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
    auto result = client::requestJSON(client(), "POST", c.path,
                                      nlohmann::ordered_json::parse(c.body), std::nullopt);
    ASSERT_FALSE(result.ok()) << c.body;
    EXPECT_EQ(result.error(), c.error) << c.body;
  }
  auto listed = runService({"wishes", "--db", data_.file("db.sqlite")});
  EXPECT_EQ(listed.exitStatus, 0);
  EXPECT_EQ(listed.out, "");
}

TEST_F(ServiceTest, PublishedFilesAreServedWithTheirLength) {
  std::string content(300000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  test::writeFile(data_.file("pkg.zip"), content);
  auto published = runService({"publish", "--db", data_.file("db.sqlite"), "--files",
                               data_.file("files"), "--version", "2.0", data_.file("pkg.zip")});
  ASSERT_EQ(published.exitStatus, 0) << published.err;
  auto summary = nlohmann::json::parse(published.out);
  EXPECT_EQ(summary["sha256"], update::sha256FileHex(data_.file("pkg.zip")).value());
  EXPECT_EQ(summary["packageFile"], "pkg.zip");
  EXPECT_EQ(summary["channel"], "stable");

  TempDir downloads;
  std::int64_t declared = 0;
  auto fetched =
      update::downloadUpdateFile(service_.url() + "/files/pkg.zip", downloads.path(),
                                 [&](std::int64_t, std::int64_t total) { declared = total; });
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(test::readFile(*fetched), content);
  EXPECT_EQ(declared, static_cast<std::int64_t>(content.size()));
}

// A key given to publish signs the package; the offer carries the signature, which the
// matching public key verifies for that package only.
TEST_F(ServiceTest, APackagePublishedWithAKeyIsOfferedWithItsSignature) {
  const std::string keys = std::string(MQDZ_FIXTURES) + "/update_signing/";
  test::writeFile(data_.file("pkg.zip"), "signed package");
  test::writeFile(data_.file("other.zip"), "another package");
  auto published =
      runService({"publish", "--db", data_.file("db.sqlite"), "--files", data_.file("files"),
                  "--version", "2.0", "--arch", update::runningArch(), "--key",
                  keys + "test_signing_key.pem", data_.file("pkg.zip")});
  ASSERT_EQ(published.exitStatus, 0) << published.err;

  client::APIClient client{client::ClientConfig{"mqdz", service_.url(), "mqdz", "1.0"}};
  auto offer =
      update::sendUpdateCheck(client, "device", update::runningPlatform(), update::runningArch());
  ASSERT_TRUE(offer.ok()) << offer.error();
  ASSERT_TRUE(offer->hasUpdate);
  EXPECT_EQ(offer->signature, nlohmann::json::parse(published.out)["signature"]);
  const std::string publicKey = test::readFile(keys + "test_signing_key.pub");
  EXPECT_TRUE(
      update::verifyPackageSignature(data_.file("pkg.zip"), publicKey, offer->signature).ok());
  EXPECT_FALSE(
      update::verifyPackageSignature(data_.file("other.zip"), publicKey, offer->signature).ok());

  auto badKey = runService({"publish", "--db", data_.file("db.sqlite"), "--files",
                            data_.file("files"), "--version", "3.0", "--key",
                            keys + "test_signing_key.pub", data_.file("other.zip")});
  EXPECT_EQ(badKey.exitStatus, 1);
  EXPECT_NE(badKey.err.find("私钥文件不是 Ed25519 私钥"), std::string::npos) << badKey.err;
}

TEST(ServicePublish, RefusesWhatWouldBreakOlderReleases) {
  TempDir data;
  test::writeFile(data.file("pkg.zip"), "first");
  std::vector<std::string> publish{
      "publish",   "--db", data.file("db.sqlite"), "--files", data.file("files"),
      "--version", "1.0",  data.file("pkg.zip")};
  ASSERT_EQ(runService(publish).exitStatus, 0);
  // Publishing the same bytes again is fine; other bytes under that name are not.
  EXPECT_EQ(runService(publish).exitStatus, 0);
  test::writeFile(data.file("pkg.zip"), "second");
  auto replaced = runService(publish);
  EXPECT_EQ(replaced.exitStatus, 1);
  EXPECT_EQ(replaced.err,
            "mqdz-service: 文件已存在且内容不同: " + data.file("files/pkg.zip") + "\n");
  EXPECT_EQ(test::readFile(data.file("files/pkg.zip")), "first");

  auto missing = runService({"publish", "--db", data.file("db.sqlite"), "--files",
                             data.file("files"), "--version", "1.1", data.file("none.zip")});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err, "mqdz-service: 打开文件失败: open " + data.file("none.zip") +
                             ": No such file or directory\n");

  auto badChannel =
      runService({"publish", "--db", data.file("db.sqlite"), "--files", data.file("files"),
                  "--version", "1.1", "--channel", "nightly", data.file("pkg.zip")});
  EXPECT_EQ(badChannel.exitStatus, 1);
  EXPECT_EQ(badChannel.err, "mqdz-service: 未知的更新通道: nightly\n");

  auto elsewhere = runService({"publish", "--db", data.file("db.sqlite"), "--files",
                               data.file("files"), "--version", "1.2", "--url",
                               "https://cdn.example/pkg-1.2.zip", data.file("pkg.zip")});
  ASSERT_EQ(elsewhere.exitStatus, 0) << elsewhere.err;
  EXPECT_EQ(nlohmann::json::parse(elsewhere.out)["packageFile"], "https://cdn.example/pkg-1.2.zip");
  EXPECT_EQ(test::listFolder(data.file("files")), std::vector<std::string>{"pkg.zip"});
}

TEST(ServiceCommand, UnknownUseIsAUsageError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"dance"}, {"serve", "--db"}, {"wishes", "--nope", "x"}}) {
    auto result = runService(args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace mqdz::service

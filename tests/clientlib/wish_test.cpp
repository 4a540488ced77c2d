/*
 * Tests how a wish travels from the client to the service. Some tests start a service process and
 * read its database back through the wishes command; others use a LocalServer that records or
 * counts requests, and the last needs no server. submitWish gets the device id from the stored
 * device state, while sendWish takes it as an argument. The fixture points the configuration
 * folder at a temporary one, so device state stays within the test.
 */
#include "clientlib/wish.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "clientlib/state.h"
#include "support/file_helpers.h"
#include "support/local_server.h"
#include "support/service_process.h"

namespace mqdz::client {
namespace {

using test::ScopedEnv;
using test::TempDir;

APIClient clientFor(const std::string& serverURL) {
  return APIClient{ClientConfig{"mqdz", serverURL, "mqdz", "26.09.081007"}};
}

// The command prints one JSON object per line, and parse throws on a line that is not JSON. EXPECT
// is used because ASSERT cannot return from a function with a result.
std::vector<nlohmann::json> storedWishes(const std::string& database) {
  auto listed = test::runService({"wishes", "--db", database});
  EXPECT_EQ(listed.exitStatus, 0) << listed.err;
  std::vector<nlohmann::json> wishes;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) wishes.push_back(nlohmann::json::parse(line));
  return wishes;
}

class WishTest : public ::testing::Test {
 protected:
  // home_ must be declared before xdg_: its path is needed here, and on destruction the variable
  // is restored before home_ goes.
  WishTest() : xdg_("XDG_CONFIG_HOME", home_.path().c_str()) {}
  TempDir home_;
  ScopedEnv xdg_;
};

TEST_F(WishTest, ReachesTheServiceDatabaseTrimmed) {
  TempDir data;
  test::ServiceProcess service(data.file("db.sqlite"), data.file("files"));
  APIClient client = clientFor(service.url());

  // The ideographic space U+3000 is trimmed like ASCII blanks. What remains is exactly ten
  // characters, the shortest wish accepted.
  auto sent = submitWish(client, "\u3000 一二三四五六七八九十 \n", "  13800000000 ");
  ASSERT_TRUE(sent.ok()) << sent.error();
  auto sentWithoutPhone = submitWish(client, "增加OFD转PDF的功能吧", "   ");
  ASSERT_TRUE(sentWithoutPhone.ok()) << sentWithoutPhone.error();

  // Loaded after sending, so it finds the state submitWish left in the same configuration folder
  // and the ids can be compared.
  auto device = loadOrCreateDeviceState(client.config);
  ASSERT_TRUE(device.ok());
  auto wishes = storedWishes(data.file("db.sqlite"));
  ASSERT_EQ(wishes.size(), 2u);
  EXPECT_EQ(wishes[0]["feature"], "一二三四五六七八九十");
  EXPECT_EQ(wishes[0]["phone"], "13800000000");
  EXPECT_EQ(wishes[0]["deviceId"], device->deviceId);
  EXPECT_EQ(wishes[0]["productCode"], "mqdz");
  EXPECT_EQ(wishes[1]["feature"], "增加OFD转PDF的功能吧");
  EXPECT_EQ(wishes[1]["phone"], "");
}

TEST_F(WishTest, TheServiceReasonIsTheErrorText) {
  TempDir data;
  test::ServiceProcess service(data.file("db.sqlite"), data.file("files"));
  // The wish is long enough, so the client sends it and the refusal of the phone number comes from
  // the service.
  auto sent = submitWish(clientFor(service.url()), "一二三四五六七八九十", "call me maybe");
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "联系电话格式不正确");
  EXPECT_TRUE(storedWishes(data.file("db.sqlite")).empty());
}

struct Captured {
  int requests = 0;
  std::string body;
};

TEST_F(WishTest, BodyKeysInOrderAndPhoneOnlyWhenGiven) {
  // Declared before the server because the handler writes to it by reference from the server's
  // thread; it must outlive that thread.
  Captured seen;
  test::LocalServer server([&](httplib::Server& s) {
    s.Post("/api/v1/wish/submit", [&](const httplib::Request& q, httplib::Response& r) {
      ++seen.requests;
      seen.body = q.body;
      r.body = "this reply is not looked at";
    });
  });
  APIClient client = clientFor(server.url());

  ASSERT_TRUE(sendWish(client, "device-1", " 请支持批量重命名文件 ", " 123 ").ok());
  // Compared as raw text, since comparing parsed JSON would not notice a changed key order.
  EXPECT_EQ(
      seen.body,
      R"({"deviceId":"device-1","productCode":"mqdz","feature":"请支持批量重命名文件","phone":"123"})");
  // A phone of nothing but an ideographic space trims to empty, and the key is then left out
  // instead of sent as "".
  ASSERT_TRUE(sendWish(client, "device-1", "请支持批量重命名文件", "\u3000").ok());
  EXPECT_EQ(seen.body,
            R"({"deviceId":"device-1","productCode":"mqdz","feature":"请支持批量重命名文件"})");
  EXPECT_EQ(seen.requests, 2);
}

TEST_F(WishTest, FewerThanTenCodePointsIsRefusedWithoutSending) {
  Captured seen;
  test::LocalServer server([&](httplib::Server& s) {
    s.Post("/api/v1/wish/submit",
           [&](const httplib::Request&, httplib::Response&) { ++seen.requests; });
  });
  APIClient client = clientFor(server.url());
  // Five characters outside the BMP are ten UTF-16 units, which the views let through.
  for (const char* wish : {"😀😀😀😀😀", "  一二三四五六七八九  ", "", "\u3000\u3000"}) {
    auto sent = submitWish(client, wish, "");
    ASSERT_FALSE(sent.ok()) << wish;
    EXPECT_EQ(sent.error(), "期望功能至少需要10个字") << wish;
  }
  EXPECT_EQ(seen.requests, 0);
}

TEST_F(WishTest, DeviceStateFailureComesFirst) {
  // These nest inside the fixture's own ScopedEnv. They are destroyed first and put back the
  // fixture's folder, after which xdg_ restores the value from before the test.
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  // A connection attempt to this address would give another error text, so the expected one shows
  // that device state is read before anything is sent.
  auto sent = submitWish(clientFor("http://127.0.0.1:1"), "一二三四五六七八九十", "");
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(),
            "读取设备状态失败: 读取系统配置目录失败: 未设置 $XDG_CONFIG_HOME 或 $HOME");
}

}  // namespace
}  // namespace mqdz::client

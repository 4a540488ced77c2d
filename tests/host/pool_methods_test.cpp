#include "host/pool_methods.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/main_loop.h"

namespace mqdz {
namespace {

using testing::message;

std::string fixtureBase64(const std::string& relative) {
  std::ifstream in(std::string(MQDZ_FIXTURES) + "/" + relative, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << relative;
  return encodeBase64(bytes);
}

std::shared_ptr<const MethodTable> poolMethods(std::shared_ptr<EnginePool> pool) {
  MethodTable table;
  addPoolMethods(table, std::move(pool));
  return std::make_shared<const MethodTable>(std::move(table));
}

Json callJson(testing::MainLoop& loop, const std::shared_ptr<const MethodTable>& table,
              const std::string& method, const Json& args) {
  auto reply = loop.call(table, message(method, args));
  if (!reply) return "no reply";
  return Json::parse(*reply);
}

const Json kCompress = {{"compress", {{"enabled", true}, {"jpgQuality", 70}}}};

TEST(PoolMethods, StartTheEnginesAndProcessImagesSentAsBase64) {
  testing::MainLoop loop;
  auto table = poolMethods(std::make_shared<EnginePool>(MQDZ_ENGINE_PATH));
  EXPECT_EQ(callJson(loop, table, "EnginesReady", Json::array()),
            (Json{{"ok", true}, {"result", false}}));
  EXPECT_EQ(callJson(loop, table, "InitEnginePool", Json::array()),
            (Json{{"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(callJson(loop, table, "EnginesReady", Json::array()),
            (Json{{"ok", true}, {"result", true}}));

  Json file = {{"name", "photo.jpg"},
               {"mimeType", "image/jpeg"},
               {"content", fixtureBase64("pipeline/photo_120x80.jpg")}};
  Json reply = callJson(loop, table, "ProcessImage",
                        Json::array({file, kCompress, {{"width", 120}, {"height", 80}}}));
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const Json& result = reply["result"];
  EXPECT_EQ(result["filename"], "photo.jpg");
  EXPECT_EQ(result["mimeType"], "image/jpeg");
  EXPECT_EQ(result["width"], 120);
  EXPECT_EQ(result["height"], 80);
  auto bytes = decodeBase64(result["content"].get<std::string>());
  ASSERT_TRUE(bytes);
  ASSERT_GE(bytes->size(), 4u);
  EXPECT_EQ((*bytes)[0], 0xFF);  // a JPEG's start-of-image marker
  EXPECT_EQ((*bytes)[1], 0xD8);

  // The engine's own failure reaches the page unchanged.
  Json broken = {{"name", "broken.png"}, {"mimeType", "image/png"}, {"content", "AAAA"}};
  Json failed = callJson(loop, table, "ProcessImage", Json::array({broken, kCompress, nullptr}));
  EXPECT_EQ(failed["ok"], false);
  EXPECT_FALSE(failed["error"].get<std::string>().empty());
}

TEST(PoolMethods, ImageBytesThatAreNoBase64FailBeforeThePoolSeesThem) {
  testing::MainLoop loop;
  auto table = poolMethods(std::make_shared<EnginePool>(MQDZ_ENGINE_PATH));
  Json file = {{"name", "a.png"}, {"mimeType", "image/png"}, {"content", "iVBOR*=="}};
  EXPECT_EQ(callJson(loop, table, "ProcessImage", Json::array({file, kCompress, nullptr})),
            (Json{{"ok", false}, {"error", "参数无效: 第 1 个参数的 content 不是有效的 base64"}}));
  EXPECT_EQ(callJson(loop, table, "ProcessImage", Json::array({file, kCompress})),
            (Json{{"ok", false}, {"error", "参数无效: 应有 3 个参数，收到 2 个"}}));
}

TEST(PoolMethods, AnEngineThatCannotStartFailsInitWithThePoolsText) {
  testing::MainLoop loop;
  auto pool = std::make_shared<EnginePool>("/nonexistent/mqdz-engine");
  auto table = poolMethods(pool);
  Json reply = callJson(loop, table, "InitEnginePool", Json::array());
  Status direct = pool->initPool();  // answers the outcome the first call decided
  ASSERT_FALSE(direct);
  EXPECT_EQ(reply, (Json{{"ok", false}, {"error", direct.error()}}));
  EXPECT_EQ(callJson(loop, table, "EnginesReady", Json::array()),
            (Json{{"ok", true}, {"result", false}}));
}

}  // namespace
}  // namespace mqdz

/*
 * Drives the image methods as JSON calls through a method table and a main loop, with engines
 * started from a real executable. Sources go in as base64 content or as the ref of a held image.
 * Processed outputs come back as a ref and an address in HeldImages, which keeps them in a
 * ResultSpool, while thumbnails pass through a callback into Served. Each test that expects a
 * processed image calls InitEnginePool first, and a ref stops working once ReleaseImages has
 * dropped it.
 */
#include "host/pool_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "base/read_file.h"
#include "support/main_loop.h"

namespace mqdz {
namespace {

using testing::message;

// A missing or empty fixture is reported by name, but the failure is not fatal: the function
// returns a value, which rules out ASSERT, so the caller goes on with an empty string.
std::string fixtureBase64(const std::string& relative) {
  std::ifstream in(std::string(MQDZ_FIXTURES) + "/" + relative, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << relative;
  return encodeBase64(bytes);
}

// The app:// store as the page sees it: each address answers once.
struct Served {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const Bytes>> entries;
  int next = 0;
  // Takes the same mutex as the callback that fills the map. An unknown or already fetched address
  // gives nullopt.
  std::optional<Bytes> fetch(const Json& url) {
    std::lock_guard lock(mutex);
    auto it = entries.find(url.get<std::string>());
    if (it == entries.end()) return std::nullopt;
    // Copied before the erase, which drops the map's own reference to the bytes.
    Bytes bytes = *it->second;
    entries.erase(it);
    return bytes;
  }
};

// Members are initialized in the order they are declared, and held is built from spool, so spool
// has to stay above it.
struct Methods {
  std::shared_ptr<ResultSpool> spool =
      *ResultSpool::open(std::filesystem::temp_directory_path(), kMaxSpoolBytes);
  std::shared_ptr<HeldImages> held = std::make_shared<HeldImages>(spool);
  std::shared_ptr<Served> served = std::make_shared<Served>();
  std::shared_ptr<const MethodTable> table;
};

// Returns the stores beside the table so that a test can look behind the replies. The callback
// captures served by value, which keeps that store alive for tests that hold on to the table
// alone.
Methods poolMethods(std::shared_ptr<EnginePool> pool) {
  Methods m;
  MethodTable table;
  addPoolMethods(table, std::move(pool), m.held,
                 [served = m.served](std::shared_ptr<const Bytes> bytes) {
                   std::lock_guard lock(served->mutex);
                   // The counter goes up before it is used, so the first address ends in /1 and no
                   // address repeats within one store.
                   std::string url = "app://mqdz/loaded/" + std::to_string(++served->next);
                   served->entries[url] = std::move(bytes);
                   return url;
                 });
  m.table = std::make_shared<const MethodTable>(std::move(table));
  return m;
}

// Width and height from a PNG's IHDR.
std::pair<int, int> pngSize(const Bytes& png) {
  // The 8-byte signature, the 4-byte chunk length and the 4-byte chunk type put the width at 16 to
  // 19 and the height at 20 to 23, hence the minimum of 24. Both are big-endian: 00 00 00 78 reads
  // as 120. Shorter input gives {0, 0}, which matches no expected size.
  if (png.size() < 24) return {0, 0};
  auto be32 = [&](std::size_t at) {
    return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
  };
  return {be32(16), be32(20)};
}

Json callJson(testing::MainLoop& loop, const std::shared_ptr<const MethodTable>& table,
              const std::string& method, const Json& args) {
  auto reply = loop.call(table, message(method, args));
  // The text equals none of the expected reply objects, so a missing answer fails a comparison
  // instead of being dereferenced.
  if (!reply) return "no reply";
  return Json::parse(*reply);
}

const Json kCompress = {{"compress", {{"enabled", true}, {"jpgQuality", 70}}}};

TEST(PoolMethods, StartTheEnginesAndProcessImagesSentAsBase64) {
  testing::MainLoop loop;
  Methods m = poolMethods(std::make_shared<EnginePool>(MQDZ_ENGINE_PATH));
  auto& table = m.table;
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
  // The output is held in the spool and answered as binary at its address, as often as asked,
  // until the page releases it.
  const auto ref = result["ref"].get<std::int64_t>();
  EXPECT_EQ(result["url"], HeldImages::address(ref));
  auto bytes = m.held->find(ref);
  ASSERT_TRUE(bytes) << bytes.error();
  // Guards the two index reads below, which are not bounds-checked.
  ASSERT_GE(bytes->size(), 4u);
  EXPECT_EQ(result["size"], bytes->size());
  EXPECT_EQ((*bytes)[0], 0xFF);  // a JPEG's start-of-image marker
  EXPECT_EQ((*bytes)[1], 0xD8);
  EXPECT_GE(m.spool->allocated(), bytes->size());
  for (int i = 0; i < 2; ++i) {
    HeldBytes shown = m.held->atAddress(result["url"].get<std::string>());
    ASSERT_TRUE(shown.bytes);
    EXPECT_EQ(*shown.bytes, *bytes);
    EXPECT_EQ(shown.contentType, "image/jpeg");
  }
  // Outputs are reached through HeldImages; the callback's store must not receive a second copy.
  EXPECT_TRUE(m.served->entries.empty());
  // The outer array is the argument list, the inner one its single argument, a list of refs.
  ASSERT_EQ(callJson(loop, table, "ReleaseImages", Json::array({Json::array({ref})}))["ok"], true);
  EXPECT_FALSE(m.held->atAddress(result["url"].get<std::string>()).bytes);
  EXPECT_EQ(m.spool->allocated(), 0u);

  // The engine's own failure reaches the page unchanged.
  Json broken = {{"name", "broken.png"}, {"mimeType", "image/png"}, {"content", "AAAA"}};
  // AAAA is valid base64 for three zero bytes, so it gets past the argument check and fails only
  // when decoded as an image. The null shows that the source size may be left out.
  Json failed = callJson(loop, table, "ProcessImage", Json::array({broken, kCompress, nullptr}));
  EXPECT_EQ(failed["ok"], false);
  EXPECT_FALSE(failed["error"].get<std::string>().empty());
}

TEST(PoolMethods, HeldFilesAreProcessedAndShrunkByReferenceUntilReleased) {
  testing::MainLoop loop;
  Methods m = poolMethods(std::make_shared<EnginePool>(MQDZ_ENGINE_PATH));
  ASSERT_EQ(callJson(loop, m.table, "InitEnginePool", Json::array())["ok"], true);
  const std::string path = std::string(MQDZ_FIXTURES) + "/pipeline/photo_120x80.jpg";
  auto version = probeRegularFile(path, 1 << 20);
  ASSERT_TRUE(version) << version.error();
  const auto ref = m.held->keepFile(path, *version, "image/jpeg");
  const Json file = {{"name", "photo.jpg"}, {"mimeType", "image/jpeg"}, {"ref", ref}};

  Json thumb = callJson(loop, m.table, "MakeThumbnail", Json::array({file}));
  ASSERT_EQ(thumb["ok"], true) << thumb.dump();
  EXPECT_EQ(thumb["result"]["width"], 120);
  EXPECT_EQ(thumb["result"]["height"], 80);
  // Fetching also removes the entry, which the check for an empty store at the end of this test
  // relies on.
  auto png = m.served->fetch(thumb["result"]["url"]);
  ASSERT_TRUE(png);
  EXPECT_EQ(pngSize(*png), std::make_pair(120, 80));  // no larger than the edge: kept whole

  Json done = callJson(loop, m.table, "ProcessImage", Json::array({file, kCompress, nullptr}));
  ASSERT_EQ(done["ok"], true) << done.dump();
  const auto output = done["result"]["ref"].get<std::int64_t>();

  // An output goes back to the engines by reference too, as a cropped source does.
  const Json again = {{"name", "photo.jpg"}, {"mimeType", "image/jpeg"}, {"ref", output}};
  Json twice = callJson(loop, m.table, "ProcessImage", Json::array({again, kCompress, nullptr}));
  ASSERT_EQ(twice["ok"], true) << twice.dump();
  const auto second = twice["result"]["ref"].get<std::int64_t>();

  // 999 is not among the refs gathered above: an unknown ref is passed over and the others are
  // still released.
  EXPECT_EQ(callJson(loop, m.table, "ReleaseImages",
                     Json::array({Json::array({ref, output, second, 999})})),
            (Json{{"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(m.held->size(), 0u);
  for (const char* method : {"ProcessImage", "MakeThumbnail"}) {
    // Each method gets its own correct argument count, three or one, so the error can only come
    // from the released ref and not from the count check.
    Json args = std::string(method) == "ProcessImage" ? Json::array({file, kCompress, nullptr})
                                                      : Json::array({file});
    EXPECT_EQ(callJson(loop, m.table, method, args),
              (Json{{"ok", false}, {"error", kImageReleased}}))
        << method;
  }
  EXPECT_TRUE(m.served->entries.empty());
}

// InitEnginePool is left out on purpose: both errors come from checking the arguments, so no
// running engine is needed.
TEST(PoolMethods, ImageBytesThatAreNoBase64FailBeforeThePoolSeesThem) {
  testing::MainLoop loop;
  auto table = poolMethods(std::make_shared<EnginePool>(MQDZ_ENGINE_PATH)).table;
  Json file = {{"name", "a.png"}, {"mimeType", "image/png"}, {"content", "iVBOR*=="}};
  EXPECT_EQ(callJson(loop, table, "ProcessImage", Json::array({file, kCompress, nullptr})),
            (Json{{"ok", false}, {"error", "参数无效: 第 1 个参数的 content 不是有效的 base64"}}));
  // The content is still malformed here, yet the reply names the count, which shows that the
  // number of arguments is checked before their contents.
  EXPECT_EQ(callJson(loop, table, "ProcessImage", Json::array({file, kCompress})),
            (Json{{"ok", false}, {"error", "参数无效: 应有 3 个参数，收到 2 个"}}));
}

// The page learns from "scaled" that a result stands whatever it saves.
TEST(PoolMethods, AScaledResultSaysSoWithItsNewSize) {
  testing::MainLoop loop;
  auto table = poolMethods(std::make_shared<EnginePool>(MQDZ_ENGINE_PATH)).table;
  ASSERT_EQ(callJson(loop, table, "InitEnginePool", Json::array())["ok"], true);
  const Json file = {{"name", "photo.jpg"},
                     {"mimeType", "image/jpeg"},
                     {"content", fixtureBase64("pipeline/photo_120x80.jpg")}};
  // A maxEdge of 60 halves the longer side of 120, and 80 follows to 40. With 0 there is no limit,
  // so the size stays at 120 by 80.
  const std::tuple<int, bool, int, int> cases[] = {{60, true, 60, 40}, {0, false, 120, 80}};
  for (const auto& [maxEdge, scaled, width, height] : cases) {
    const Json ops = {{"compress", {{"enabled", true}, {"maxEdge", maxEdge}}}};
    Json reply = callJson(loop, table, "ProcessImage",
                          Json::array({file, ops, {{"width", 120}, {"height", 80}}}));
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    // scaled has to be present as false in the second case too; an absent key would read as null
    // and fail.
    EXPECT_EQ(reply["result"]["scaled"], scaled) << maxEdge;
    EXPECT_EQ(reply["result"]["width"], width) << maxEdge;
    EXPECT_EQ(reply["result"]["height"], height) << maxEdge;
    EXPECT_EQ(reply["result"]["filename"], "photo.jpg") << maxEdge;
  }
}

TEST(PoolMethods, AnEngineThatCannotStartFailsInitWithThePoolsText) {
  testing::MainLoop loop;
  auto pool = std::make_shared<EnginePool>("/nonexistent/mqdz-engine");
  // The pool is copied in rather than moved, so the direct call below reaches the same pool that
  // the method used.
  auto table = poolMethods(pool).table;
  Json reply = callJson(loop, table, "InitEnginePool", Json::array());
  Status direct = pool->initPool();  // answers the outcome the first call decided
  ASSERT_FALSE(direct);
  // Comparing with the pool's own error avoids fixing its wording here and shows that the method
  // passes it on unaltered.
  EXPECT_EQ(reply, (Json{{"ok", false}, {"error", direct.error()}}));
  EXPECT_EQ(callJson(loop, table, "EnginesReady", Json::array()),
            (Json{{"ok", true}, {"result", false}}));
}

}  // namespace
}  // namespace mqdz

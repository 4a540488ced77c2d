#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pool/engine_pool.h"
#include "support/pool_support.h"
#include "tests/support/address_sanitizer.h"

namespace mqdz {
namespace {

using test::fixtureImage;
using test::opsOf;

// Anonymous resident memory of a process in KiB (its heap and buffers, not its mapped program
// file); -1 when it cannot be read.
long anonymousKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

// Compressing a 24 MP photo leaves about 48 MB of freed heap in the engine that did it, more than
// the allocator hands back by itself. An engine without further work must give it back.
TEST(EngineIdleMemory, AQuietEngineGivesTheHeapOfItsLastTaskBack) {
#ifdef MQDZ_TEST_ASAN
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory by design";
#endif
  EnginePool pool{MQDZ_ENGINE_PATH};
  ASSERT_TRUE(pool.initPool().ok());
  const pid_t engines[] = {pool.enginePid(0), pool.enginePid(1)};
  long before[2];
  for (int i = 0; i < 2; ++i) {
    before[i] = anonymousKib(engines[i]);
    ASSERT_GT(before[i], 0) << "engine " << i;
  }
  const ProcessOps compress = opsOf(R"({"compress":{"enabled":true,"jpgQuality":70}})");
  const auto big = pool.processImage(
      fixtureImage("pool/black_6000x4000.jpg", "big.jpg", "image/jpeg"), compress, {});
  ASSERT_TRUE(big.ok()) << big.error();

  constexpr long kSlackKib = 16 << 10;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  long now[2] = {-1, -1};
  for (;;) {
    for (int i = 0; i < 2; ++i) now[i] = anonymousKib(engines[i]);
    if (now[0] <= before[0] + kSlackKib && now[1] <= before[1] + kSlackKib) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_LE(now[i], before[i] + kSlackKib)
        << "engine " << i << " holds " << now[i] << " KiB, " << before[i] << " KiB at start";
  }
  // Still the same engines, and they still work.
  EXPECT_EQ(pool.enginePid(0), engines[0]);
  EXPECT_EQ(pool.enginePid(1), engines[1]);
  const auto small = pool.processImage(
      fixtureImage("pipeline/photo_120x80.jpg", "photo.jpg", "image/jpeg"), compress, {});
  EXPECT_TRUE(small.ok()) << small.error();
}

}  // namespace
}  // namespace mqdz

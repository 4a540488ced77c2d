#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pool/engine_pool.h"
#include "support/pool_support.h"
#include "tests/support/address_sanitizer.h"

namespace mqdz {
namespace {

using test::fixtureImage;
using test::opsOf;

const ProcessOps& compress() {
  static const ProcessOps kOps = opsOf(R"({"compress":{"enabled":true,"jpgQuality":70}})");
  return kOps;
}

std::string outcome(const Expected<ProcessResult>& result) {
  return result.ok() ? "ok " + result->filename : result.error();
}

ImageFile photo() {
  return fixtureImage("pipeline/photo_120x80.jpg", "photo.jpg", "image/jpeg");
}

// The soft address-space limit of a running process, asked through the system call rather than
// /proc, whose numbering need not match ours inside a container.
std::string addressSpaceLimit(pid_t pid) {
  rlimit limit{};
  if (prlimit(pid, RLIMIT_AS, nullptr, &limit) != 0)
    return std::string("prlimit: ") + std::strerror(errno);
  return limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
}

TEST(EngineBounds, EveryEngineRunsUnderAnAddressSpaceLimit) {
#ifdef MQDZ_TEST_ASAN
  GTEST_SKIP() << "the engine under AddressSanitizer needs terabytes of address space";
#endif
  EnginePool pool{MQDZ_ENGINE_PATH};
  ASSERT_TRUE(pool.initPool().ok());
  // The SVG lane is not waited for at start; one answered task shows it is past its set-up.
  const auto svg = pool.processImage(
      fixtureImage("pipeline/icon_200x100.svg", "icon.svg", "image/svg+xml"), compress(), {});
  ASSERT_TRUE(svg.ok()) << svg.error();
  for (int slot : {0, 1, EnginePool::kSvgLane}) {
    // 8 GiB on top of what the program file maps at start (its libraries, well under 2 GiB).
    const unsigned long long limit = std::stoull(addressSpaceLimit(pool.enginePid(slot)));
    EXPECT_GE(limit, 8ull << 30) << slot;
    EXPECT_LT(limit, 10ull << 30) << slot;
  }
}

// With 256 MiB of address space an engine could not even try to allocate these pictures, so a
// size message (rather than "内存不足") shows that the size was refused first.
TEST(EngineBounds, PicturesAboveThePixelLimitAreRefusedBeforeAllocation) {
  test::ScopedEnv limit("MQDZ_ENGINE_MEMORY_LIMIT_MB", "256");
  EnginePool pool{MQDZ_ENGINE_PATH};
  ASSERT_TRUE(pool.initPool().ok());
  const std::pair<const char*, const char*> cases[] = {
      {"decode/ihdr_claims_100000x100000.png",
       "图片尺寸过大 (100000×100000)，超过 268435456 像素的上限"},
      {"decode/sof_claims_60000x60000.jpg",
       "图片尺寸过大 (60000×60000)，超过 268435456 像素的上限"},
      {"decode/gif_screen_65535x65535.gif",
       "图片尺寸过大 (65535×65535)，超过 268435456 像素的上限"},
  };
  for (const auto& [fixture, refusal] : cases) {
    const std::string name = std::filesystem::path(fixture).filename().string();
    EXPECT_EQ(outcome(pool.processImage(fixtureImage(fixture, name, ""), compress(), {})), refusal);
  }
  EXPECT_TRUE(pool.allReady());
  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "ok photo.jpg");
  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "ok photo.jpg");
}

// 8192 x 8192 is within the pixel limit but needs 256 MiB of RGBA: more than the engine has.
TEST(EngineBounds, AnEngineOutOfMemoryFailsOnlyThatTaskAndBothEnginesGoOn) {
#ifdef MQDZ_TEST_ASAN
  GTEST_SKIP() << "the engine under AddressSanitizer has no address-space limit to exhaust";
#endif
  test::ScopedEnv limit("MQDZ_ENGINE_MEMORY_LIMIT_MB", "256");
  EnginePool pool{MQDZ_ENGINE_PATH};
  ASSERT_TRUE(pool.initPool().ok());
  const pid_t engines[] = {pool.enginePid(0), pool.enginePid(1)};
  const ImageFile big = fixtureImage("pool/black_1bit_8192x8192.png", "big.png", "image/png");
  EXPECT_EQ(outcome(pool.processImage(big, compress(), {})),
            "内存不足，无法为 (8192×8192) 的图片分配内存");
  EXPECT_EQ(outcome(pool.processImage(big, compress(), {})),
            "内存不足，无法为 (8192×8192) 的图片分配内存");

  EXPECT_TRUE(pool.allReady());
  EXPECT_EQ(pool.enginePid(0), engines[0]);
  EXPECT_EQ(pool.enginePid(1), engines[1]);
  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "ok photo.jpg");
  EXPECT_EQ(outcome(pool.processImage(photo(), compress(), {})), "ok photo.jpg");
}

}  // namespace
}  // namespace mqdz

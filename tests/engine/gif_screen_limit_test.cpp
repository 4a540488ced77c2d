#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "engine/encode/gifsicle.h"
#include "engine/pipeline/compress.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

// A stand-in for gifsicle that would outlast the test: reaching it at all is the fault.
std::unique_ptr<GifOptimiser> optimiserThatHangs(const test::TempDir& dir) {
  const auto script = dir / "hanging-gifsicle";
  test::writeFile(script, test::bytesOf("#!/bin/sh\nwhile :; do :; done\n"));
  chmod(script.c_str(), 0755);
  setenv("MQDZ_GIFSICLE", script.c_str(), 1);
  auto created = GifOptimiser::create();
  unsetenv("MQDZ_GIFSICLE");
  EXPECT_TRUE(created.ok());
  if (!created.ok()) return nullptr;
  auto gif = std::move(created).value();
  gif->timeout = std::chrono::seconds(20);
  return gif;
}

// 35 bytes claiming a 65535 x 65535 screen kept the real gifsicle busy past the 120 s timeout.
TEST(GifScreenLimit, ScreenAboveThePixelLimitIsRefusedWithoutRunningGifsicle) {
  test::TempDir dir;
  auto gif = optimiserThatHangs(dir);
  ASSERT_TRUE(gif);
  const Bytes huge = test::readFixture("decode/gif_screen_65535x65535.gif");

  const auto started = std::chrono::steady_clock::now();
  const auto compressed = gif->run(huge, gifCompressArgs(256));
  const auto cropped = gif->run(huge, gifCropArgs(0, 0, 1, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  const std::string refused = "图片尺寸过大 (65535×65535)，超过 268435456 像素的上限";
  ASSERT_FALSE(compressed.ok());
  EXPECT_EQ(compressed.error(), refused);
  ASSERT_FALSE(cropped.ok());
  EXPECT_EQ(cropped.error(), refused);

  // The same refusal reaches the compress step, which the pool's tasks go through.
  const ImageFile file{"huge.gif", "image/gif", huge};
  const auto out = compressByFormat(file, CompressOptions{}, gif.get());
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), refused);
}

TEST(GifScreenLimit, ScreenAtTheLimitStillReachesGifsicle) {
  test::TempDir dir;
  auto gif = optimiserThatHangs(dir);
  ASSERT_TRUE(gif);
  gif->timeout = std::chrono::seconds(1);
  Bytes atLimit = test::readFixture("decode/gif_screen_65535x65535.gif");
  atLimit[6] = 0x00;  // 16384 x 16384 is exactly 268435456 pixels
  atLimit[7] = 0x40;
  atLimit[8] = 0x00;
  atLimit[9] = 0x40;
  const auto out = gif->run(atLimit, gifCompressArgs(256));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "GIF 处理超时 (超过 1 秒)");
}

}  // namespace
}  // namespace mqdz

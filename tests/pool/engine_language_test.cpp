// The engines answer in the language the pool's process speaks when a request leaves, through
// the sandbox they enter after "init": a switch applies to the next request without a restart.
#include <gtest/gtest.h>

#include <string>

#include "base/translate.h"
#include "pool/engine_pool.h"
#include "support/pool_support.h"

namespace mqdz {
namespace {

using test::fixtureImage;
using test::opsOf;

std::string outcome(const Expected<ProcessResult>& result) {
  return result.ok() ? "ok " + result->filename : result.error();
}

TEST(EngineLanguage, FailureTextsFollowEachSwitchOfTheRunningEngines) {
  EnginePool pool{MQDZ_ENGINE_PATH};
  ASSERT_TRUE(pool.initPool().ok());
  const ImageFile bitmap = fixtureImage("pipeline/photo_120x80.jpg", "a.bmp", "image/jpeg");
  const ProcessOps compress = opsOf(R"({"compress":{"enabled":true,"jpgQuality":70}})");
  const ProcessOps emptyCrop =
      opsOf(R"({"crop":{"enabled":true,"region":{"x":0,"y":0,"width":0,"height":5}}})");
  const ImageFile photo = fixtureImage("pipeline/photo_120x80.jpg", "photo.jpg", "image/jpeg");
  const pid_t engine = pool.enginePid(0);

  ASSERT_TRUE(useLanguage(Language::English));
  EXPECT_EQ(outcome(pool.processImage(bitmap, compress, {})), "Unsupported format");
  EXPECT_EQ(outcome(pool.processImage(photo, emptyCrop, {})), "Invalid crop area");

  ASSERT_TRUE(useLanguage(Language::Chinese));
  EXPECT_EQ(outcome(pool.processImage(bitmap, compress, {})), "不支持的格式");
  EXPECT_EQ(outcome(pool.processImage(photo, emptyCrop, {})), "无效的裁剪区域");

  ASSERT_TRUE(useLanguage(Language::English));
  EXPECT_EQ(outcome(pool.processImage(photo, emptyCrop, {})), "Invalid crop area");
  EXPECT_EQ(pool.enginePid(0), engine) << "no engine was restarted for a switch";
  EXPECT_TRUE(pool.allReady());
}

// The pool's own texts switch with the process.
TEST(EngineLanguage, ThePoolsOwnTextsSpeakTheProcesssLanguage) {
  EnginePool pool{MQDZ_ENGINE_PATH};
  const ImageFile photo = fixtureImage("pipeline/photo_120x80.jpg", "photo.jpg", "image/jpeg");
  const ProcessOps compress = opsOf(R"({"compress":{"enabled":true,"jpgQuality":70}})");
  ASSERT_TRUE(useLanguage(Language::English));
  // Before "init" no engine is ready for raster work.
  EXPECT_EQ(outcome(pool.processImage(photo, compress, {})), "The compression engine is not ready");
  ASSERT_TRUE(useLanguage(Language::Chinese));
  EXPECT_EQ(outcome(pool.processImage(photo, compress, {})), "压缩引擎未就绪");
}

}  // namespace
}  // namespace mqdz

#include "engine/pipeline/quality.h"

#include <gtest/gtest.h>

#include <limits>

namespace mqdz {
namespace {

using nlohmann::json;

struct QualityCase {
  json value;
  int compress;
  int surface;
  int gifColors;
};

TEST(QualityReaders, FollowTheirRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<QualityCase> cases = {
      {json(), 70, 1, 256},         // missing / null
      {json(0), 70, 1, 256},        // 0 means "not given" for compress and colours
      {json(85.9), 85, 85, 85},     // fraction cut off
      {json("85.9"), 85, 85, 85},   // numeric text
      {json(" 42px"), 42, 42, 42},  // leading blanks, trailing text ignored
      {json(150), 100, 100, 150},  {json(300), 100, 100, 256}, {json(1), 1, 1, 2},
      {json(-5), 1, 1, 2},         {json("abc"), 70, 1, 256},  {json(true), 70, 1, 256},
      {json(nan), 70, 1, 256},     {json(-0.5), 70, 1, 256},  // truncates to 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readCompressQuality(c.value), c.compress) << c.value.dump();
    EXPECT_EQ(readSurfaceQuality(c.value), c.surface) << c.value.dump();
    EXPECT_EQ(readGifColors(c.value), c.gifColors) << c.value.dump();
  }
}

}  // namespace
}  // namespace mqdz

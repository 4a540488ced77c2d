/*
 * Checks that a thumbnail has the right size and shows the right picture, for several formats and
 * stored orientations. The parameterised test decodes the same bytes twice, once through
 * makeThumbnail and once in full, and compares the two at the thumbnail's size. Two further tests
 * cover very wide pictures and input that is no image.
 */
#include "engine/pipeline/thumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/decode/decode_pixels.h"
#include "engine/encode/png_encode.h"
#include "engine/geometry/raster_draw.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

// `edge` is the length asked for the thumbnail's shorter side.
struct Case {
  std::string file;
  int edge;
};

class ThumbnailOf : public testing::TestWithParam<Case> {};

// The thumbnail must show the same picture as a full decode shrunk to the same size: a JPEG
// decoded at a DCT fraction with its orientation or colours handled differently would not.
TEST_P(ThumbnailOf, ShowsTheFullDecodeShrunkAtItsShownSize) {
  const Bytes bytes = test::readFixture(GetParam().file);
  const int edge = GetParam().edge;
  const Expected<Pixels> full = decodeToPixels(bytes);
  ASSERT_TRUE(full) << full.error();
  const Expected<Thumbnail> thumb = makeThumbnail(bytes, edge);
  ASSERT_TRUE(thumb) << thumb.error();

  EXPECT_EQ(thumb->shown.width, full->width);
  EXPECT_EQ(thumb->shown.height, full->height);
  const Pixels& small = thumb->pixels;
  // The shorter side meets `edge` but is never enlarged: 88 asked of the 120 x 80 photo gives 80.
  EXPECT_EQ(std::min(small.width, small.height), std::min({edge, full->width, full->height}));
  // Same aspect, within a pixel of rounding.
  EXPECT_NEAR(static_cast<double>(small.width) / small.height,
              static_cast<double>(full->width) / full->height, 0.15);

  // Shrinking to the thumbnail's own size gives both buffers the same length, which the loop below
  // relies on.
  const Expected<Pixels> reference = resizePixels(*full, small.width, small.height);
  ASSERT_TRUE(reference);
  long total = 0;
  for (std::size_t i = 0; i < small.rgba.size(); ++i) {
    total += std::abs(int{small.rgba[i]} - int{reference->rgba[i]});
  }
  // This is the mean difference per channel byte, out of 255. It leaves room for different
  // resampling, but not for a turned picture or wrong colours.
  EXPECT_LT(static_cast<double>(total) / static_cast<double>(small.rgba.size()), 12.0);
}

// For the photo, 1/8 gives 15 x 10, still enough for an edge of 8. For 30, 1/2 gives 60 x 40,
// while 1/4 would leave only 20 on the shorter side.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ThumbnailOf,
    testing::Values(Case{"pipeline/photo_120x80.jpg", 8},   // decoded at 1/8
                    Case{"pipeline/photo_120x80.jpg", 30},  // at 1/2
                    Case{"pipeline/photo_120x80.jpg", 88},  // in full
                    Case{"decode/orientation_6_portrait_stored_landscape.jpg", 4},
                    Case{"decode/orientation_5_transposed.jpg", 4},
                    Case{"decode/cmyk_adobe_inverted.jpg", 4}, Case{"decode/grey_plain.jpg", 4},
                    Case{"pipeline/badge_60x40.png", 10},
                    Case{"decode/gif_interlaced_row_colours.gif", 4}));

// Shrinking 400 x 10 to a height of 5 would give 200 x 5, but the width is held to 4 * 5 = 20.
// `shown` still reports the whole picture. The fill is uniform, so this is a check of sizes.
TEST(Thumbnail, APanoramaKeepsItsMiddleAtMostFourTimesTheEdge) {
  Pixels wide{400, 10, Bytes(400 * 10 * 4, 200)};
  const auto png = encodeRgbaPng(wide);
  ASSERT_TRUE(png);
  const auto thumb = makeThumbnail(*png, 5);
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(thumb->shown.width, 400);
  EXPECT_EQ(thumb->shown.height, 10);
  EXPECT_EQ(thumb->pixels.width, 20);
  EXPECT_EQ(thumb->pixels.height, 5);
}

TEST(Thumbnail, FailsWithTheDecodersTextForWhatIsNoImage) {
  const Bytes text = {'h', 'e', 'l', 'l', 'o'};
  const auto thumb = makeThumbnail(text, 88);
  ASSERT_FALSE(thumb);
  EXPECT_EQ(thumb.error(), "无法识别的图片格式");
  // These bytes begin as a JPEG does and then break off, so here the format is recognisable and
  // the decoding has to fail.
  const Bytes cut = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
  EXPECT_FALSE(makeThumbnail(cut, 88));
}

}  // namespace
}  // namespace mqdz

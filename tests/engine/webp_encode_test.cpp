/*
 * Checks the WebP encoder by decoding what it wrote and comparing that with the source pixels.
 * Since the format is lossy, colours are held to limits, while size, alpha and EXIF must match
 * exactly. The last test covers pictures the encoder has to refuse, with their messages, and the
 * largest side it has to accept.
 */
#include "engine/encode/webp_encode.h"

#include <gtest/gtest.h>

#include "engine/decode/decode_pixels.h"
#include "support/exif_blocks.h"
#include "support/test_files.h"
#include "tests/image_check/decoded_output.h"

namespace mqdz {
namespace {

// EXPECT is used because an ASSERT cannot return from a function that has a value to give. After a
// failure the caller gets an empty picture, which encodeWebp refuses.
Pixels fixturePixels(const std::string& fixture) {
  auto pixels = decodeToPixels(test::readFixture(fixture));
  EXPECT_TRUE(pixels.ok()) << pixels.error();
  return pixels.ok() ? std::move(pixels).value() : Pixels{};
}

TEST(WebpEncode, DecodesToTheSamePictureWithAlphaOnlyWhereTheSourceHasIt) {
  const struct {
    const char* fixture;
    bool hasAlpha;
  } cases[] = {
      {"compress/photo_plain_96x64.jpg", false},
      {"compress/photo_with_alpha_96x64.png", true},
      {"pipeline/badge_60x40.png", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Pixels source = fixturePixels(c.fixture);
    auto webp = encodeWebp(source, 75);
    ASSERT_TRUE(webp.ok()) << webp.error();
    auto back = test::decodeWebpFile(*webp);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->pixels.width, source.width);
    EXPECT_EQ(back->pixels.height, source.height);
    EXPECT_EQ(back->hasAlpha, c.hasAlpha);
    EXPECT_TRUE(back->exif.empty());
    EXPECT_GT(test::psnrRgb(source, back->pixels), 26.0);
    // PSNR measures the error pixel by pixel; this second limit catches a small shift of a whole
    // channel, which PSNR can let through.
    EXPECT_LT(test::largestMeanShift(source, back->pixels), 3.0);
    // Alpha is stored losslessly at libwebp's default alpha quality.
    EXPECT_EQ(test::maxChannelDifference(back->pixels, source, 3), 0);
  }
}

TEST(WebpEncode, QualityTradesSizeForFidelity) {
  const Pixels source = fixturePixels("compress/photo_plain_96x64.jpg");
  auto low = encodeWebp(source, 10);
  auto high = encodeWebp(source, 95);
  ASSERT_TRUE(low.ok() && high.ok());
  EXPECT_LT(low->size(), high->size());
  auto lowBack = test::decodeWebpFile(*low);
  auto highBack = test::decodeWebpFile(*high);
  ASSERT_TRUE(lowBack.ok() && highBack.ok());
  // The smaller file must also be the worse picture, so an encoder that ignored the quality would
  // fail both comparisons.
  EXPECT_LT(test::psnrRgb(source, lowBack->pixels), test::psnrRgb(source, highBack->pixels));
}

TEST(WebpEncode, ExifGoesIntoItsChunkWithOrWithoutTheJpegHeader) {
  const Pixels source = fixturePixels("compress/photo_plain_96x64.jpg");
  const Bytes tiff = test::tiffWithOrientation(1);
  for (const Bytes& given : {test::app1Payload(tiff), tiff}) {
    auto webp = encodeWebp(source, 75, given);
    ASSERT_TRUE(webp.ok()) << webp.error();
    auto back = test::decodeWebpFile(*webp);
    ASSERT_TRUE(back.ok()) << back.error();
    // Both inputs come back as the bare TIFF block, so the 6-byte "Exif" header is taken off when
    // present.
    EXPECT_EQ(back->exif, tiff);
    EXPECT_EQ(back->pixels.width, source.width);
  }
}

// WebP stores a side in 14 bits, hence the limit of 16383. The third picture has 8 bytes where 4 x
// 4 x 4 = 64 are needed; in the last the buffer fits the size, but a side of 0 is refused.
TEST(WebpEncode, RefusesPicturesWebpCannotHold) {
  const struct {
    Pixels pixels;
    const char* message;
  } cases[] = {
      {Pixels{kWebpMaxSide + 1, 1, Bytes(std::size_t(kWebpMaxSide + 1) * 4, 255)},
       "WebP 格式的宽和高最大为 16383 像素，这张图片为 16384×1"},
      {Pixels{1, kWebpMaxSide + 1, Bytes(std::size_t(kWebpMaxSide + 1) * 4, 255)},
       "WebP 格式的宽和高最大为 16383 像素，这张图片为 1×16384"},
      {Pixels{4, 4, Bytes(8, 0)}, "WebP 编码失败: 图片尺寸无效"},
      {Pixels{0, 0, {}}, "WebP 编码失败: 图片尺寸无效"},
  };
  for (const auto& c : cases) {
    auto webp = encodeWebp(c.pixels, 75);
    ASSERT_FALSE(webp.ok());
    EXPECT_EQ(webp.error(), c.message);
  }
  // Exactly the limit must still pass, which fixes the comparison as "greater than".
  auto widest = encodeWebp(Pixels{kWebpMaxSide, 1, Bytes(std::size_t(kWebpMaxSide) * 4, 200)}, 75);
  EXPECT_TRUE(widest.ok()) << widest.error();
}

}  // namespace
}  // namespace mqdz

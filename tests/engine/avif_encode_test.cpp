/*
 * Tests AVIF encoding by a round trip: a fixture is decoded to pixels, encoded with encodeAvif,
 * decoded again and compared with the source. The encoding is lossy, so pictures are compared
 * within limits, while size, chroma, alpha and EXIF must match exactly. The encoding tests share
 * the one library opened by library(). The last tests cover opening it, both directly and through
 * LazyAvif, including a name that cannot be loaded.
 */
#include "engine/encode/avif_encode.h"

#include <gtest/gtest.h>

#include "engine/decode/decode_pixels.h"
#include "support/exif_blocks.h"
#include "support/test_files.h"
#include "tests/image_check/decoded_output.h"

namespace mqdz {
namespace {

Pixels fixturePixels(const std::string& fixture) {
  auto pixels = decodeToPixels(test::readFixture(fixture));
  EXPECT_TRUE(pixels.ok()) << pixels.error();
  // The failure is already recorded above; empty Pixels let the caller go on without reading a
  // missing value.
  return pixels.ok() ? std::move(pixels).value() : Pixels{};
}

const AvifLibrary& library() {
  // Opened on the first call and kept for the rest of the process.
  static const Expected<AvifLibrary> opened = openAvifLibrary();
  EXPECT_TRUE(opened.ok()) << opened.error();
  return opened.value();
}

// The scale runs backwards from 63 to 0, and the expected values fit (100 - quality) * 63 / 100
// rounded to nearest: 75 gives 15.75, so 16, and 50 gives 31.5, so 32. Qualities outside the range
// are clamped, so -4 acts as 0 and 150 as 100.
TEST(AvifQuantizer, MapsQualityOntoTheQuantizerScale) {
  const struct {
    int quality;
    int quantizer;
  } cases[] = {{100, 0}, {99, 1}, {75, 16}, {60, 25}, {50, 32},
               {1, 62},  {0, 63}, {-4, 63}, {150, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(avifQuantizer(c.quality), c.quantizer) << "quality " << c.quality;
  }
}

TEST(AvifEncode, DecodesToTheSamePictureWithAlphaOnlyWhereTheSourceHasIt) {
  const struct {
    const char* fixture;
    AvifChroma chroma;
    const char* storedChroma;
    bool hasAlpha;
  } cases[] = {
      {"compress/photo_plain_96x64.jpg", AvifChroma::Half, "420", false},
      {"compress/photo_with_alpha_96x64.png", AvifChroma::Full, "444", true},
      {"pipeline/badge_60x40.png", AvifChroma::Full, "444", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Pixels source = fixturePixels(c.fixture);
    auto avif = encodeAvif(library(), source, 60, c.chroma);
    ASSERT_TRUE(avif.ok()) << avif.error();
    auto back = test::decodeAvifFile(*avif);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->pixels.width, source.width);
    EXPECT_EQ(back->pixels.height, source.height);
    EXPECT_EQ(back->chroma, c.storedChroma);
    EXPECT_EQ(back->hasAlpha, c.hasAlpha);
    EXPECT_TRUE(back->exif.empty());
    // PSNR bounds the overall error, while the mean shift catches an even colour cast that PSNR
    // alone could let pass.
    EXPECT_GT(test::psnrRgb(source, back->pixels), 26.0);
    EXPECT_LT(test::largestMeanShift(source, back->pixels), 3.0);
    // Alpha is quantised like the colour: close, and transparency stays transparency.
    EXPECT_LE(test::maxChannelDifference(back->pixels, source, 3), 24);
  }
}

TEST(AvifEncode, QualityTradesSizeForFidelity) {
  const Pixels source = fixturePixels("compress/photo_plain_96x64.jpg");
  auto low = encodeAvif(library(), source, 10, AvifChroma::Half);
  auto high = encodeAvif(library(), source, 95, AvifChroma::Half);
  ASSERT_TRUE(low.ok() && high.ok());
  EXPECT_LT(low->size(), high->size());
  auto lowBack = test::decodeAvifFile(*low);
  auto highBack = test::decodeAvifFile(*high);
  ASSERT_TRUE(lowBack.ok() && highBack.ok());
  // Only the order of the two is checked, so the test does not depend on exact sizes or PSNR
  // figures of one encoder build.
  EXPECT_LT(test::psnrRgb(source, lowBack->pixels), test::psnrRgb(source, highBack->pixels));
}

TEST(AvifEncode, ExifBecomesTheExifItemWithOrWithoutTheJpegHeader) {
  const Pixels source = fixturePixels("compress/photo_plain_96x64.jpg");
  const Bytes tiff = test::tiffWithOrientation(1);
  // The EXIF block is given once with the JPEG header in front and once bare. Both must come back
  // as the same bare TIFF data, so the header has to be removed when present.
  for (const Bytes& given : {test::app1Payload(tiff), tiff}) {
    auto avif = encodeAvif(library(), source, 60, AvifChroma::Half, given);
    ASSERT_TRUE(avif.ok()) << avif.error();
    auto back = test::decodeAvifFile(*avif);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->exif, tiff);
    EXPECT_EQ(back->pixels.width, source.width);
  }
}

TEST(AvifEncode, RefusesAPictureWithoutItsPixels) {
  // A 4x4 picture needs 4 * 4 * 4 = 64 bytes but gets 8. The second has no width, so its empty
  // buffer agrees with its size and only the size itself can be refused.
  for (const Pixels& bad : {Pixels{4, 4, Bytes(8, 0)}, Pixels{0, 3, {}}}) {
    auto avif = encodeAvif(library(), bad, 60, AvifChroma::Full);
    ASSERT_FALSE(avif.ok());
    EXPECT_EQ(avif.error(), "AVIF 编码失败: 图片尺寸无效");
  }
}

TEST(AvifLibrary, AMissingLibraryIsNamedInTheFailure) {
  auto missing = openAvifLibrary("libavif-not-installed.so.15");
  ASSERT_FALSE(missing.ok());
  // Only the start is compared; the reason after the colon may differ between systems.
  EXPECT_TRUE(missing.error().starts_with("加载 AVIF 编码库失败 (libavif-not-installed.so.15): "))
      << missing.error();
}

TEST(AvifLibrary, LazyAvifOpensOnFirstUseAndKeepsItsOutcome) {
  LazyAvif present;
  // Constructing it must not load the library yet; only get() does.
  EXPECT_FALSE(present.opened());
  auto first = present.get();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(present.opened());
  auto second = present.get();
  ASSERT_TRUE(second.ok());
  // The second get() must hand out the same library as the first.
  EXPECT_EQ(*first, *second);

  LazyAvif absent("libavif-not-installed.so.15");
  auto a = absent.get();
  auto b = absent.get();
  ASSERT_FALSE(a.ok());
  ASSERT_FALSE(b.ok());
  // A failed opening is repeated with the same text on the next call.
  EXPECT_EQ(a.error(), b.error());
}

}  // namespace
}  // namespace mqdz

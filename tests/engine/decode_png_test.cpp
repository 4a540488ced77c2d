/*
 * Tests decodePng on fixture files, on damaged copies of them and on one image encoded on the
 * spot. Successful decodes go through decodeFixture and are then compared with expected pixels,
 * within a tolerance where colours are converted. Failures are judged by their error text, and the
 * listed broken files must fail in the same way through decodeToPixels. The damage tests start
 * from photo.png and either cut it short or rewrite its header, so they rely on the PNG chunk
 * layout.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "engine/decode/decode_pixels.h"
#include "engine/encode/png_encode.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

using Rgba = std::array<int, 4>;

struct Probe {
  int x;
  int y;
  // Ints rather than bytes, so computed values such as x * 16 fit in braces without narrowing and
  // failures print as numbers.
  Rgba rgba;
};

// A failed decode is recorded but does not end the test; the caller gets a default Pixels and must
// compare the size before it reads pixels.
Pixels decodeFixture(const std::string& name) {
  const Expected<Pixels> pixels = decodePng(test::readFixture("decode/" + name));
  EXPECT_TRUE(pixels.ok()) << name << ": " << pixels.error();
  return pixels.ok() ? pixels.value() : Pixels{};
}

// The ASSERT leaves only this helper, and the calling test goes on. Probe (12, 4) in an image 16
// wide starts at byte (4 × 16 + 12) × 4 = 304; the cast comes first so that the product is not
// computed in int.
void expectPixel(const Pixels& p, const Probe& probe, int tolerance = 0) {
  ASSERT_TRUE(probe.x < p.width && probe.y < p.height) << "probe outside the image";
  const std::size_t at = (static_cast<std::size_t>(probe.y) * p.width + probe.x) * 4;
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(p.rgba[at + c], probe.rgba[c], tolerance)
        << "channel " << c << " at (" << probe.x << ", " << probe.y << ")";
  }
}

// gtest allows only letters, digits and underscores in the name of a parameterised case, so the
// dot before the extension has to go.
std::string testName(std::string file) {
  for (char& c : file) {
    if (c == '.') c = '_';
  }
  return file;
}

// ---- expansion to RGBA8 -----------------------------------------------------------------------

struct ExpandCase {
  std::string file;
  int width;
  int height;
  std::vector<Probe> probes;
  // Zero asks for exact values; only the two ICC conversions below leave room for rounding.
  int tolerance = 0;
  friend void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.file; }
};

class DecodePngExpand : public testing::TestWithParam<ExpandCase> {};

TEST_P(DecodePngExpand, GivesStraightRgba8) {
  const ExpandCase& c = GetParam();
  const Pixels p = decodeFixture(c.file);
  ASSERT_EQ(p.width, c.width);
  ASSERT_EQ(p.height, c.height);
  ASSERT_EQ(p.rgba.size(), static_cast<std::size_t>(c.width) * c.height * 4);
  for (const Probe& probe : c.probes) expectPixel(p, probe, c.tolerance);
}

// Straight alpha keeps the colour of clear pixels, as in (255, 0, 0, 0). Two-bit grey scales by
// 255 / 3 = 85, so level 2 becomes 170. The two pixels of rgb_8bit_trns.png differ by 1 in blue
// and only one turns clear: the transparent colour has to match in full.
INSTANTIATE_TEST_SUITE_P(
    DecodeFiles, DecodePngExpand,
    testing::Values(
        ExpandCase{"palette_2bit_quadrants.png",
                   16,
                   16,
                   {{4, 4, {255, 0, 0, 255}},
                    {12, 4, {0, 255, 0, 255}},
                    {4, 12, {0, 0, 255, 255}},
                    {12, 12, {255, 255, 0, 255}}}},
        // tRNS gives entries 0 and 1 alpha 0 and 128; entry 2 is past the list, so opaque.
        ExpandCase{"palette_trns_partial.png",
                   3,
                   2,
                   {{0, 0, {255, 0, 0, 0}},
                    {1, 0, {0, 255, 0, 128}},
                    {2, 0, {0, 0, 255, 255}},
                    {0, 1, {0, 0, 255, 255}},
                    {2, 1, {255, 0, 0, 0}}}},
        ExpandCase{"grey_2bit_levels.png",
                   4,
                   1,
                   {{0, 0, {0, 0, 0, 255}},
                    {1, 0, {85, 85, 85, 255}},
                    {2, 0, {170, 170, 170, 255}},
                    {3, 0, {255, 255, 255, 255}}}},
        ExpandCase{
            "grey_8bit_trns.png", 2, 1, {{0, 0, {100, 100, 100, 0}}, {1, 0, {200, 200, 200, 255}}}},
        ExpandCase{
            "grey_alpha_8bit.png", 2, 1, {{0, 0, {50, 50, 50, 200}}, {1, 0, {255, 255, 255, 0}}}},
        // 16-bit samples keep their high byte's worth: 0x1234 is 18 (not 0x34), 0x8000 is 128.
        ExpandCase{
            "png_16bit_rgba.png", 2, 1, {{0, 0, {255, 18, 0, 128}}, {1, 0, {0, 255, 128, 255}}}},
        ExpandCase{
            "png_16bit_grey.png", 2, 1, {{0, 0, {18, 18, 18, 255}}, {1, 0, {255, 255, 255, 255}}}},
        ExpandCase{"rgb_8bit_trns.png", 2, 1, {{0, 0, {10, 20, 30, 0}}, {1, 0, {10, 20, 31, 255}}}},
        // An sRGB chunk means no conversion.
        ExpandCase{"srgb_chunk.png",
                   32,
                   32,
                   {{8, 8, {200, 60, 60, 255}},
                    {24, 8, {100, 190, 150, 255}},
                    {8, 24, {220, 190, 70, 255}},
                    {24, 24, {128, 128, 128, 255}}}},
        // The P3 values above in sRGB (P3 → XYZ D65 → sRGB, cross-checked with ImageMagick).
        ExpandCase{"iccp_display_p3.png",
                   32,
                   32,
                   {{8, 8, {218, 42, 52, 255}},
                    {24, 8, {57, 193, 147, 255}},
                    {8, 24, {226, 189, 30, 255}},
                    {24, 24, {128, 128, 128, 255}}},
                   2},
        // Linear-gamma grey: half the light is sRGB 188, a quarter 137; alpha untouched.
        ExpandCase{"iccp_linear_grey.png",
                   2,
                   1,
                   {{0, 0, {188, 188, 188, 255}}, {1, 0, {137, 137, 137, 100}}},
                   1},
        // The default image is red; the animation's second frame (blue) is not it.
        ExpandCase{"apng_default_image_red_frame_blue.png",
                   4,
                   4,
                   {{0, 0, {255, 0, 0, 255}}, {3, 3, {255, 0, 0, 255}}}}),
    [](const auto& tested) { return testName(tested.param.file); });

// Every pixel differs, so any Adam7 pass put in the wrong place shows.
TEST(DecodePngInterlace, Adam7PassesLandWhereTheyBelong) {
  const Pixels p = decodeFixture("rgb_adam7_gradient.png");
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 16);
  for (int y = 0; y < 16; ++y) {
    // Red gives the column and green the row, so (3, 5) must read (48, 80, 77) and a misplaced
    // pixel names its origin. The largest value, 15 × 16 = 240, still fits a byte.
    for (int x = 0; x < 16; ++x) expectPixel(p, {x, y, {x * 16, y * 16, 77, 255}});
  }
}

// ---- damage and limits ------------------------------------------------------------------------

struct FailureCase {
  std::string file;
  std::string messageStart;
  // Text that must occur anywhere in the message; empty skips the check.
  std::string mentions;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.file; }
};

class DecodePngFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodePngFailure, FailsWithAClearMessage) {
  const Bytes bytes = test::readFixture("decode/" + GetParam().file);
  for (const Expected<Pixels>& pixels : {decodePng(bytes), decodeToPixels(bytes)}) {
    ASSERT_FALSE(pixels.ok());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this text.
    EXPECT_EQ(pixels.error().rfind(GetParam().messageStart, 0), 0u) << pixels.error();
    if (!GetParam().mentions.empty()) {
      EXPECT_NE(pixels.error().find(GetParam().mentions), std::string::npos) << pixels.error();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    DecodeFiles, DecodePngFailure,
    testing::Values(FailureCase{"idat_crc_mismatch.png", "PNG 解码失败: ", "CRC"},
                    FailureCase{"truncated_in_idat.png", "PNG 文件不完整或已损坏: 数据提前结束",
                                ""},
                    // Chunks intact, but the compressed stream stops half way through the image.
                    FailureCase{"zlib_stream_cut_short.png", "PNG 解码失败: ", ""},
                    FailureCase{"ihdr_claims_100000x100000.png",
                                "图片尺寸过大 (100000×100000)，超过 268435456 像素的上限", ""},
                    FailureCase{"ihdr_width_0.png", "PNG 解码失败: ", "IHDR"}),
    [](const auto& tested) { return testName(tested.param.file); });

// Any cut before the image data ends is a truncated PNG; what follows the last IDAT does not
// change the picture.
TEST(DecodePngDamage, EveryPrefixEndingInsideTheImageDataFails) {
  const Bytes whole = test::readFixture("decode/photo.png");
  // The empty IEND chunk: length, type and CRC of 4 bytes each.
  const std::size_t iendChunk = 12;
  // If the whole file did not decode, the failing prefixes would prove nothing.
  ASSERT_TRUE(decodePng(whole).ok());
  // Starts at 8, the length of the PNG signature, since a shorter piece does not yet show that it
  // is a PNG. Steps of 7 shift the cut within the format's four-byte fields.
  for (std::size_t size = 8; size < whole.size() - iendChunk; size += 7) {
    const Expected<Pixels> pixels = decodePng(ByteView(whole).first(size));
    ASSERT_FALSE(pixels.ok()) << "prefix of " << size << " bytes decoded";
    EXPECT_EQ(pixels.error().rfind("PNG ", 0), 0u) << pixels.error();
  }
}

// photo.png's header rewritten to claim 16000×16000 (under the pixel limit), its CRC made right.
TEST(DecodePngDamage, ImageClaimingMoreThanItsDataCanHoldFailsAsCutShort) {
  Bytes bytes = test::readFixture("decode/photo.png");
  ASSERT_GT(bytes.size(), 33u);
  for (const std::size_t at : {16, 20}) {  // width, height: big-endian 16000
    bytes[at] = 0;
    bytes[at + 1] = 0;
    bytes[at + 2] = 0x3E;
    bytes[at + 3] = 0x80;
  }
  // The CRC leaves out the chunk's length field, so it starts at 8 + 4 = 12. A stale CRC would
  // make the header itself corrupt, and the claimed size would no longer be what is tested.
  const uLong crc = crc32(0, bytes.data() + 12, 17);  // "IHDR" and its 13 bytes
  // Big-endian: i = 0 puts the top eight bits at byte 29, i = 3 the lowest eight at byte 32.
  for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  const Expected<Pixels> pixels = decodePng(bytes);
  ASSERT_FALSE(pixels.ok());
  EXPECT_EQ(pixels.error(), "PNG 文件不完整或已损坏: 数据提前结束");
}

// One colour is deflate's densest case: the check on the data's size must still let it through.
TEST(DecodePng, SolidImageOfFewBytesPerPixelDecodes) {
  // 16,000,000 bytes, multiplied as size_t. The loops below set green and alpha, which makes each
  // pixel (0, 255, 0, 255).
  Pixels solid{2000, 2000, Bytes(std::size_t{2000} * 2000 * 4, 0)};
  for (std::size_t i = 1; i < solid.rgba.size(); i += 4) solid.rgba[i] = 255;
  for (std::size_t i = 3; i < solid.rgba.size(); i += 4) solid.rgba[i] = 255;
  // Deflate reaches about 1032 to 1, so 16 MB of one colour can shrink to some 16 KB. A size check
  // that expects more data than that would refuse a sound file.
  const Expected<Bytes> png = encodeRgbaPng(solid);
  ASSERT_TRUE(png.ok()) << png.error();
  const Expected<Pixels> back = decodePng(*png);
  ASSERT_TRUE(back.ok()) << back.error() << " (" << png->size() << " bytes)";
  EXPECT_EQ(back->rgba, solid.rgba);
}

// Both files are images that decodeToPixels accepts in other tests; decodePng must still refuse
// them, with a message that names the format and not damage.
TEST(DecodePngSniff, RefusesBytesThatAreNotPng) {
  for (const char* file : {"photo_baseline.jpg", "gif_interlaced_row_colours.gif"}) {
    const Expected<Pixels> pixels = decodePng(test::readFixture(std::string("decode/") + file));
    ASSERT_FALSE(pixels.ok()) << file;
    EXPECT_EQ(pixels.error(), "不是 PNG 图片");
  }
  // No bytes at all must get the same answer as a foreign format.
  const Expected<Pixels> empty = decodePng(Bytes{});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "不是 PNG 图片");
}

}  // namespace
}  // namespace mqdz

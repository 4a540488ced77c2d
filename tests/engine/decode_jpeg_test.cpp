#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "engine/decode/decode_pixels.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

using Rgb = std::array<int, 3>;

Pixels decodeFixture(const std::string& name) {
  const Expected<Pixels> pixels = decodeToPixels(test::readFixture("decode/" + name));
  EXPECT_TRUE(pixels.ok()) << name << ": " << pixels.error();
  return pixels.ok() ? pixels.value() : Pixels{};
}

// Opaque and within `tolerance` of `expected` at (x, y); JPEG loses a little at patch centres.
void expectOpaqueNear(const Pixels& p, int x, int y, Rgb expected, int tolerance) {
  ASSERT_TRUE(x < p.width && y < p.height) << "(" << x << ", " << y << ") outside the image";
  const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 4;
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(p.rgba[at + c], expected[c], tolerance)
        << "channel " << c << " at (" << x << ", " << y << ")";
  }
  EXPECT_EQ(p.rgba[at + 3], 255) << "alpha at (" << x << ", " << y << ")";
}

// Patch centres of the 32×32 fixtures laid out as four 16×16 quadrants.
void expectQuadrants(const Pixels& p, const std::array<Rgb, 4>& colours, int tolerance) {
  ASSERT_EQ(p.width, 32);
  ASSERT_EQ(p.height, 32);
  expectOpaqueNear(p, 8, 8, colours[0], tolerance);
  expectOpaqueNear(p, 24, 8, colours[1], tolerance);
  expectOpaqueNear(p, 8, 24, colours[2], tolerance);
  expectOpaqueNear(p, 24, 24, colours[3], tolerance);
}

std::string testName(std::string file) {
  for (char& c : file) {
    if (c == '.') c = '_';
  }
  return file;
}

// ---- EXIF orientation -------------------------------------------------------------------------

class DecodeJpegOrientation : public testing::TestWithParam<std::string> {};

// Each file stores the same upright portrait (red, green over blue, yellow) the way a camera
// does for its orientation tag; all must come out upright, 16 wide and 32 tall.
TEST_P(DecodeJpegOrientation, ComesOutUpright) {
  const Pixels p = decodeFixture(GetParam());
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 32);
  expectOpaqueNear(p, 4, 8, {255, 0, 0}, 6);
  expectOpaqueNear(p, 12, 8, {0, 255, 0}, 6);
  expectOpaqueNear(p, 4, 24, {0, 0, 255}, 6);
  expectOpaqueNear(p, 12, 24, {255, 255, 0}, 6);
}

INSTANTIATE_TEST_SUITE_P(
    DecodeFiles, DecodeJpegOrientation,
    testing::Values("orientation_1_upright.jpg", "orientation_2_mirrored.jpg",
                    "orientation_3_upside_down.jpg", "orientation_4_upside_down_mirrored.jpg",
                    "orientation_5_transposed.jpg", "orientation_6_portrait_stored_landscape.jpg",
                    "orientation_7_transversed.jpg",
                    "orientation_8_portrait_stored_landscape_other_way.jpg",
                    // Tagged 6 but IFD0 points past the block: the tag is not trusted.
                    "exif_ifd_offset_past_end.jpg"),
    [](const auto& tested) { return testName(tested.param); });

// ---- colour -----------------------------------------------------------------------------------

struct ColourCase {
  std::string file;
  std::array<Rgb, 4> quadrants;
  int tolerance;
  friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.file; }
};

class DecodeJpegColour : public testing::TestWithParam<ColourCase> {};

TEST_P(DecodeJpegColour, ShowsTheExpectedSrgb) {
  expectQuadrants(decodeFixture(GetParam().file), GetParam().quadrants, GetParam().tolerance);
}

// Stored as Display P3 (200,60,60) (100,190,150) (220,190,70) (128,128,128); in sRGB these are
// the values below (P3 → XYZ D65 → sRGB with the published matrices, cross-checked with
// ImageMagick + lcms2). Files whose profile cannot apply show the stored values.
constexpr std::array<Rgb, 4> kP3InSrgb = {Rgb{218, 42, 52}, Rgb{57, 193, 147}, Rgb{226, 189, 30},
                                          Rgb{128, 128, 128}};
constexpr std::array<Rgb, 4> kP3Unconverted = {Rgb{200, 60, 60}, Rgb{100, 190, 150},
                                               Rgb{220, 190, 70}, Rgb{128, 128, 128}};
// Cyan, magenta, yellow and half black by plain ink arithmetic.
constexpr std::array<Rgb, 4> kCmykNaive = {Rgb{0, 255, 255}, Rgb{255, 0, 255}, Rgb{255, 255, 0},
                                           Rgb{127, 127, 127}};
// The same inks through the generator's press profile: its ink colours, and half black at 188.
constexpr std::array<Rgb, 4> kCmykPress = {Rgb{0, 158, 224}, Rgb{226, 0, 122}, Rgb{255, 237, 0},
                                           Rgb{188, 188, 188}};
// Grey 128 and 64; with a linear-gamma profile they are half and a quarter of the light.
constexpr std::array<Rgb, 4> kGreyStored = {Rgb{128, 128, 128}, Rgb{64, 64, 64}, Rgb{128, 128, 128},
                                            Rgb{64, 64, 64}};
constexpr std::array<Rgb, 4> kGreyLinearInSrgb = {Rgb{188, 188, 188}, Rgb{137, 137, 137},
                                                  Rgb{188, 188, 188}, Rgb{137, 137, 137}};

INSTANTIATE_TEST_SUITE_P(
    DecodeFiles, DecodeJpegColour,
    testing::Values(ColourCase{"icc_display_p3.jpg", kP3InSrgb, 4},
                    ColourCase{"icc_display_p3_in_3_markers_out_of_order.jpg", kP3InSrgb, 4},
                    ColourCase{"icc_display_p3_marker_2_of_3_missing.jpg", kP3Unconverted, 4},
                    ColourCase{"icc_cmyk_profile_on_rgb_image.jpg", kP3Unconverted, 4},
                    ColourCase{"icc_garbage_profile.jpg", kP3Unconverted, 4},
                    ColourCase{"cmyk_plain.jpg", kCmykNaive, 4},
                    ColourCase{"cmyk_adobe_inverted.jpg", kCmykNaive, 4},
                    ColourCase{"ycck_adobe_inverted.jpg", kCmykNaive, 4},
                    ColourCase{"cmyk_plain_press_profile.jpg", kCmykPress, 6},
                    ColourCase{"cmyk_adobe_inverted_press_profile.jpg", kCmykPress, 6}),
    [](const auto& tested) { return testName(tested.param.file); });

TEST(DecodeJpegGrey, PlainGreyStaysAndLinearProfileBrightens) {
  // 32×16, left half 128, right half 64.
  for (const auto& [file, expected] :
       {std::pair{"grey_plain.jpg", kGreyStored},
        std::pair{"grey_linear_gamma_profile.jpg", kGreyLinearInSrgb}}) {
    SCOPED_TRACE(file);
    const Pixels p = decodeFixture(file);
    ASSERT_EQ(p.width, 32);
    ASSERT_EQ(p.height, 16);
    expectOpaqueNear(p, 8, 4, expected[0], 2);
    expectOpaqueNear(p, 24, 12, expected[1], 2);
  }
}

// ---- damage and limits ------------------------------------------------------------------------

struct FailureCase {
  std::string file;
  std::string messageStart;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.file; }
};

class DecodeJpegFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeJpegFailure, FailsWithAClearMessage) {
  const Expected<Pixels> pixels = decodeToPixels(test::readFixture("decode/" + GetParam().file));
  ASSERT_FALSE(pixels.ok());
  EXPECT_EQ(pixels.error().rfind(GetParam().messageStart, 0), 0u) << pixels.error();
}

INSTANTIATE_TEST_SUITE_P(
    DecodeFiles, DecodeJpegFailure,
    testing::Values(
        FailureCase{"truncated_photo_baseline.jpg",
                    "JPEG 文件不完整或已损坏: Premature end of JPEG file"},
        FailureCase{"truncated_photo_progressive.jpg",
                    "JPEG 文件不完整或已损坏: Premature end of JPEG file"},
        FailureCase{"eoi_inside_scan_data.jpg", "JPEG 文件不完整或已损坏: Corrupt JPEG data"},
        FailureCase{"sof_claims_60000x60000.jpg",
                    "图片尺寸过大 (60000×60000)，超过 268435456 像素的上限"},
        FailureCase{"sof_width_0.jpg", "JPEG 解码失败: "},
        FailureCase{"two_components.jpg", "不支持的 JPEG 颜色空间 (2 个颜色分量)"},
        // Legal, but one bit per scan: a pattern that makes hostile files slow, so it is capped.
        FailureCase{"progressive_511_scans.jpg", "JPEG 文件的扫描段超过 500 个，文件可能已损坏"}),
    [](const auto& tested) { return testName(tested.param.file); });

TEST(DecodeJpegDamage, CompleteFilesOfTheTruncatedOnesDecode) {
  for (const char* file : {"photo_baseline.jpg", "photo_progressive.jpg"}) {
    const Pixels p = decodeFixture(file);
    EXPECT_EQ(p.width, 64) << file;
    EXPECT_EQ(p.height, 64) << file;
  }
}

// Stray bytes between header markers make libjpeg warn, but the picture is intact.
TEST(DecodeJpegDamage, HarmlessWarningStillDecodesToTheSamePixels) {
  const Pixels odd = decodeFixture("extraneous_bytes_between_markers.jpg");
  const Pixels clean = decodeFixture("photo_baseline.jpg");
  EXPECT_EQ(odd.width, clean.width);
  EXPECT_EQ(odd.height, clean.height);
  EXPECT_TRUE(odd.rgba == clean.rgba);
}

// Every cut of a real file is a truncated JPEG: none may decode, crash or come out grey.
TEST(DecodeJpegDamage, EveryPrefixOfAProgressiveFileFails) {
  const Bytes whole = test::readFixture("decode/photo_progressive.jpg");
  for (std::size_t size = 3; size < whole.size(); size += 5) {
    const Expected<Pixels> pixels = decodeToPixels(ByteView(whole).first(size));
    ASSERT_FALSE(pixels.ok()) << "prefix of " << size << " bytes decoded";
    EXPECT_EQ(pixels.error().rfind("JPEG ", 0), 0u) << pixels.error();
  }
}

}  // namespace
}  // namespace mqdz

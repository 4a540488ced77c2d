/*
 * Checks convertToSrgb, which rewrites four-byte pixels in place using an ICC profile and a layout
 * that says what the bytes mean. Usable profiles are compared with known colours within a small
 * tolerance, since rounding may differ slightly. Unusable ones, whether broken or of the wrong
 * colour space for the layout, must return false and leave the samples as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/decode/color_profile.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

using test::readFixture;

// Profiles built with lcms2 by tests/fixtures/decode/generator.
Bytes displayP3() {
  return readFixture("decode/display_p3.icc");
}
Bytes linearGrey() {
  return readFixture("decode/linear_grey.icc");
}
Bytes pressCmyk() {
  return readFixture("decode/press_cmyk.icc");
}

// The sizes are asserted first so the loop cannot run past the expected values. A fatal failure
// leaves this helper only, not the calling test.
void expectNear(const Bytes& actual, const std::vector<int>& expected, int tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "byte " << i;
  }
}

TEST(DecodeColorProfile, DisplayP3BecomesSrgbAndKeepsAlpha) {
  // Expected: P3 → XYZ (D65) → sRGB worked out with the published matrices; grey stays grey.
  Bytes samples = {200, 60, 60, 77, 100, 190, 150, 255, 220, 190, 70, 0, 128, 128, 128, 200};
  ASSERT_TRUE(convertToSrgb(displayP3(), SampleLayout::kRgba, samples));
  // The fourth value of each pixel is alpha and must come through unchanged, even at 0. The grey
  // pixel stays at 128 because both spaces share the white point and tone curve.
  expectNear(samples, {218, 42, 52, 77, 57, 193, 147, 255, 226, 189, 30, 0, 128, 128, 128, 200}, 2);
}

TEST(DecodeColorProfile, LinearGreyBrightensMidtonesAndKeepsAlpha) {
  // Half the light (128 linear) is sRGB 188; a quarter (64) is 137.
  Bytes samples = {128, 128, 128, 9, 64, 64, 64, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  ASSERT_TRUE(convertToSrgb(linearGrey(), SampleLayout::kGreyRgba, samples));
  expectNear(samples, {188, 188, 188, 9, 137, 137, 137, 255, 0, 0, 0, 255, 255, 255, 255, 255}, 1);
}

struct CmykCase {
  std::string name;
  SampleLayout layout;
  Bytes cmyk;
  // GoogleTest uses this to print a parameter by name instead of dumping its bytes.
  friend void PrintTo(const CmykCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeColorProfileCmyk : public testing::TestWithParam<CmykCase> {};

// The press profile's full inks print cyan (0,158,224), magenta (226,0,122), yellow (255,237,0).
TEST_P(DecodeColorProfileCmyk, FullInksComeOutAsTheProfilesInkColours) {
  // Works on a copy because the conversion happens in place and the parameter is const.
  Bytes samples = GetParam().cmyk;
  ASSERT_TRUE(convertToSrgb(pressCmyk(), GetParam().layout, samples));
  expectNear(samples, {0, 158, 224, 255, 226, 0, 122, 255, 255, 237, 0, 255, 255, 255, 255, 255},
             3);
}

// Both cases describe the same four pixels: full cyan, magenta, yellow and bare paper. As ink
// amounts cyan is 255, 0, 0, 0; inverted it is 0, 255, 255, 255. Output is RGBA in the same four
// bytes, with alpha 255 where black ink was. The case names become part of the test names, so they
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DecodeLayouts, DecodeColorProfileCmyk,
                         testing::Values(CmykCase{"ink_amounts",
                                                  SampleLayout::kCmyk,
                                                  {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0,
                                                   0, 0}},
                                         CmykCase{"inverted",
                                                  SampleLayout::kCmykInverted,
                                                  {0, 255, 255, 255, 255, 0, 255, 255, 255, 255, 0,
                                                   255, 255, 255, 255, 255}}),
                         [](const auto& tested) { return tested.param.name; });

struct UnusableCase {
  std::string name;
  Bytes profile;
  SampleLayout layout;
  friend void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeColorProfileUnusable : public testing::TestWithParam<UnusableCase> {};

TEST_P(DecodeColorProfileUnusable, IsIgnoredAndLeavesPixelsAlone) {
  // Eight bytes make two whole pixels in each layout tested, so a refusal is due to the profile
  // and not to an odd length.
  const Bytes original = {200, 60, 60, 77, 10, 20, 30, 40};
  Bytes samples = original;
  EXPECT_FALSE(convertToSrgb(GetParam().profile, GetParam().layout, samples));
  EXPECT_EQ(samples, original);
}

// count must not exceed the size of the input, because the range is not clamped.
Bytes firstBytes(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// 140 bytes cover the 128-byte ICC header and the 4-byte tag count but end inside the first
// 12-byte tag entry. The last four profiles are intact and fail only because their colour space
// does not fit the layout.
INSTANTIATE_TEST_SUITE_P(
    DecodeProfiles, DecodeColorProfileUnusable,
    testing::Values(
        UnusableCase{"empty", {}, SampleLayout::kRgba},
        UnusableCase{"text", test::bytesOf("not an ICC profile at all"), SampleLayout::kRgba},
        UnusableCase{"cut_after_header", firstBytes(displayP3(), 140), SampleLayout::kRgba},
        UnusableCase{"rgb_profile_for_cmyk", displayP3(), SampleLayout::kCmykInverted},
        UnusableCase{"rgb_profile_for_grey", displayP3(), SampleLayout::kGreyRgba},
        UnusableCase{"cmyk_profile_for_rgb", pressCmyk(), SampleLayout::kRgba},
        UnusableCase{"grey_profile_for_rgb", linearGrey(), SampleLayout::kRgba}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace mqdz
